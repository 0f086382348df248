#!/usr/bin/env bash
# vantorel-map.exe under 64-bit Wine on paths a Windows user gives that
# mingw's own file-system calls got wrong: a level folder and an OUT past
# 300 characters (check, build, and a build stopped by Ctrl+C leaving
# nothing), both given as \\?\ paths, and map folders named with accents
# and CJK letters.
#   windows_long_paths.sh CAPTURE_WRITER WINDOWS_TOOL WINE_RUN WORK
# CAPTURE_WRITER is the native benchmark's capture writer (map_bench_capture).
set -euo pipefail
writer=$1 windows_tool=$2 wine_run=$3 work=$4

rm -rf "$work"
mkdir -p "$work"
stopped_pid=
cleanup() {
  [ -n "$stopped_pid" ] && kill "$stopped_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

. "$(dirname "$0")/windows_test_steps.sh"
# Waits until file $2 holds the text $3, while process $1 runs.
wait_for_line() {
  local pid=$1 file=$2 text=$3 i=0
  until grep -qF -- "$text" "$file" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "the build ended before it said '$text': $(cat "$file")"
    i=$((i + 1))
    [ $i -lt 6000 ] || fail "no '$text' after a minute"
    sleep 0.01
  done
}

# A folder whose path passes 300 characters, each name within 255.
deep="$work"
while [ ${#deep} -le 300 ]; do deep="$deep/$(printf 'deep%.0s' {1..15})"; done
level="$deep/MP_Sim"
"$writer" "$level/mapé" 4 256 >/dev/null
"$writer" "$level/map地図" 3 256 >/dev/null
echo "level folder at ${#level} characters"

echo "check of the long level folder"
"$wine_run" "$windows_tool" check "$(windows_path "$level")" >"$work/check.out" 2>&1 ||
  fail "check exited $?: $(cat "$work/check.out")"
tr -d '\r' <"$work/check.out" | grep -q '^mapé: 4 cells per side' || fail "check said: $(cat "$work/check.out")"
tr -d '\r' <"$work/check.out" | grep -q '^map地図: 3 cells per side' || fail "check said: $(cat "$work/check.out")"
tr -d '\r' <"$work/check.out" | grep -q '2 of 2 map folders complete' || fail "check said: $(cat "$work/check.out")"

echo "build of the long level folder into an OUT at $((${#deep} + 4)) characters"
"$wine_run" "$windows_tool" build --quiet "$(windows_path "$level")" -o "$(windows_path "$deep/out")" \
  >/dev/null 2>"$work/build.err" || fail "the build exited $?: $(cat "$work/build.err")"
for file in map.json index.html mapé.png map地図.png; do
  [ -f "$deep/out/$file" ] || fail "no $file in the long OUT: $(ls "$deep/out")"
done
expect_no_leftovers "$deep"

echo "the same build given as \\\\?\\ paths"
"$wine_run" "$windows_tool" build --quiet "\\\\?\\$(windows_path "$level")" -o "\\\\?\\$(windows_path "$deep/q")" \
  >/dev/null 2>"$work/prefixed.err" || fail "the \\\\?\\ build exited $?: $(cat "$work/prefixed.err")"
cmp -s "$deep/out/mapé.png" "$deep/q/mapé.png" || fail "the \\\\?\\ build wrote another mapé.png"
expect_no_leftovers "$deep"

echo "an OUT inside the long capture is refused, given as it is or as a \\\\?\\ path"
for inside in "$(windows_path "$level/mapé/out")" "\\\\?\\$(windows_path "$level/mapé/out")"; do
  overlap_status=0
  "$wine_run" "$windows_tool" build --quiet "$(windows_path "$level")" -o "$inside" \
    >/dev/null 2>"$work/overlap.err" || overlap_status=$?
  [ $overlap_status -eq 2 ] || fail "the build into $inside exited $overlap_status: $(cat "$work/overlap.err")"
  grep -q "overlaps the capture folder" "$work/overlap.err" || fail "the build into $inside said: $(cat "$work/overlap.err")"
  [ ! -e "$level/mapé/out" ] || fail "the build wrote into the capture"
  expect_no_leftovers "$level/mapé"
done

echo "Ctrl+C during a build at the long path"
"$writer" "$deep/big/mapé" 12 512 >/dev/null
"$wine_run" "$windows_tool" build "$(windows_path "$deep/big")" -o "$(windows_path "$deep/stopped")" \
  >/dev/null 2>"$work/stopped.err" &
starter=$!
wait_for_line $starter "$work/stopped.err" "mapé: stitching"
stop_build_with_ctrl_c $starter "build $(windows_path "$deep/big") -o $(windows_path "$deep/stopped") " \
  "$work/stopped.err" "$deep/stopped" "$deep"

rm -rf "$work"
echo "all passed"
