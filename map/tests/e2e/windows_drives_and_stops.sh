#!/usr/bin/env bash
# vantorel-map.exe under 64-bit Wine where Windows differs from Linux: a
# level folder dropped on the program (the bare form, --no-open) and an OUT
# on another drive letter; two builds of one OUT at once (the second is
# refused, as on Linux); a build stopped by Ctrl+C (nothing left, exit 130).
#   windows_drives_and_stops.sh CAPTURE_WRITER WINDOWS_TOOL WINE_RUN WORK
# CAPTURE_WRITER is the native benchmark's capture writer (map_bench_capture).
#
# Ctrl+C reaches a Wine program as the Unix SIGINT: Wine runs the console
# control handlers with CTRL_C_EVENT on a new thread, as Windows does for a
# console's Ctrl+C. Wine 8 sends no Ctrl+Break (its server answers
# GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) with STATUS_NOT_IMPLEMENTED),
# so that one is not tested here; the tool takes both in one handler.
set -euo pipefail
writer=$1 windows_tool=$2 wine_run=$3 work=$4
# The 64-bit prefix cmake/windows-map/wine64-run uses.
prefix="${VANTOREL_WINE64PREFIX:-$HOME/.vantorel-wine64}"

rm -rf "$work"
mkdir -p "$work"
drive_link=
stopped_pid=
cleanup() {
  [ -n "$drive_link" ] && rm -f "$drive_link"
  [ -n "$stopped_pid" ] && kill "$stopped_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

. "$(dirname "$0")/windows_test_steps.sh"
# Waits until a file matching the glob $2 exists, while process $1 runs.
wait_for() {
  local pid=$1 pattern=$2 i=0
  until compgen -G "$pattern" >/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "the build ended before $pattern appeared"
    i=$((i + 1))
    [ $i -lt 6000 ] || fail "no $pattern after a minute"
    sleep 0.01
  done
}

# A small capture for the drives; one big enough that a build under Wine is
# still writing when the second build or the stop comes (seconds).
"$writer" "$work/small/MP_Sim/map1" 4 256 >/dev/null
small="$work/small/MP_Sim"
"$writer" "$work/capture/MP_Sim/map1" 12 512 >/dev/null
capture="$work/capture/MP_Sim"

# A drive letter of the prefix that no other drive uses, mapped to a folder
# of its own.
mkdir -p "$work/drive"
for letter in q r s t u v w x y; do
  if [ ! -e "$prefix/dosdevices/$letter:" ] && [ ! -L "$prefix/dosdevices/$letter:" ]; then
    drive_link="$prefix/dosdevices/$letter:"
    ln -s "$work/drive" "$drive_link"
    break
  fi
done
[ -n "$drive_link" ] || fail "no free drive letter in $prefix/dosdevices"
drive=$(basename "$drive_link" | tr a-z A-Z)

echo "OUT on drive $drive, the capture on drive Z:"
"$wine_run" "$windows_tool" build --quiet "$(windows_path "$small")" -o "$drive\\maps" >/dev/null ||
  fail "the build onto $drive exited $?"
[ -f "$work/drive/maps/map.json" ] && [ -f "$work/drive/maps/index.html" ] || fail "no map on $drive"
expect_no_leftovers "$work/drive"

echo "a level folder dropped on the program, on drive $drive, with a trailing backslash"
cp -a "$small" "$work/drive/MP_Sim"
"$wine_run" "$windows_tool" --no-open "$drive\\MP_Sim\\" >"$work/bare.out" 2>"$work/bare.err" ||
  fail "the bare form exited $?: $(cat "$work/bare.err")"
tr -d '\r' <"$work/bare.out" | grep -qx "$drive\\\\MP_Sim-map\\\\index.html" || fail "the bare form printed: $(cat "$work/bare.out")"
cmp -s "$work/drive/maps/map1.png" "$work/drive/MP_Sim-map/map1.png" || fail "the bare form wrote another map1.png"
expect_no_leftovers "$work/drive"

echo "two builds of one OUT at once"
"$wine_run" "$windows_tool" build --quiet "$(windows_path "$capture")" -o "$(windows_path "$work/two")" \
  >/dev/null 2>"$work/first.err" &
first=$!
# The lock taken and the build under way.
wait_for $first "$work/.two.building-*"
second_status=0
"$wine_run" "$windows_tool" build --quiet "$(windows_path "$capture")" -o "$(windows_path "$work/two")" \
  >/dev/null 2>"$work/second.err" || second_status=$?
first_status=0
wait $first || first_status=$?
[ $second_status -eq 1 ] || fail "the second build exited $second_status: $(cat "$work/second.err")"
grep -q "another build is writing" "$work/second.err" || fail "the second build said: $(cat "$work/second.err")"
[ $first_status -eq 0 ] || fail "the first build exited $first_status: $(cat "$work/first.err")"
[ -f "$work/two/map.json" ] || fail "the first build wrote no map"
expect_no_leftovers "$work"

echo "Ctrl+C during a build"
# `wine PROGRAM` runs start.exe in the process it starts, which runs PROGRAM
# in a Unix process of its own and exits with its code: the signal goes to
# that process, known by its command line (OUT is this test's own folder;
# Wine pads the command line with NULs).
"$wine_run" "$windows_tool" build "$(windows_path "$capture")" -o "$(windows_path "$work/stopped")" \
  >/dev/null 2>"$work/stopped.err" &
starter=$!
wait_for $starter "$work/.stopped.building-*"
stop_build_with_ctrl_c $starter "build $(windows_path "$capture") -o $(windows_path "$work/stopped") " \
  "$work/stopped.err" "$work/stopped" "$work"

rm -rf "$work"
echo "all passed"
