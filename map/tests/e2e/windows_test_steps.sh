# Shell steps the Wine tests of vantorel-map.exe share; sourced, after
# `set -euo pipefail`. The caller's EXIT trap kills $stopped_pid if set.

# A Linux path as Wine's Z: drive shows it.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
fail() {
  echo "FAILED: $*"
  exit 1
}
# No temporary folder nor lock of a build in folder $1.
expect_no_leftovers() {
  local left
  left=$(find "$1" -maxdepth 1 \( -name '.*.building-*' -o -name '.*.replaced-*' -o -name '.*.lock' \) | head -n 5)
  [ -z "$left" ] || fail "left behind in $1: $left"
}

# Ctrl+C to a running `vantorel-map.exe ARGUMENTS` started by process $1
# (the wine launcher), then: it exits 130, says it wrote nothing (its
# stderr is the file $3), leaves no OUT $4 and nothing in $5. The program
# runs in a Unix process of its own beside start.exe: found by its command
# line, "vantorel-map.exe $2".
stop_build_with_ctrl_c() {
  local starter=$1 program_arguments=$2 errors=$3 out=$4 parent=$5 command status=0
  stopped_pid=
  for process in /proc/[0-9]*; do
    command=$( (tr '\0' ' ' <"$process/cmdline") 2>/dev/null) || continue
    case "$command" in
    start.exe*) ;;
    *"vantorel-map.exe $program_arguments"*) stopped_pid=${process#/proc/} ;;
    esac
  done
  [ -n "$stopped_pid" ] || fail "no process runs vantorel-map.exe $program_arguments"
  kill -INT "$stopped_pid"
  wait "$starter" || status=$?
  stopped_pid=
  [ $status -eq 130 ] || fail "the stopped build exited $status: $(cat "$errors")"
  grep -q "stopped by Ctrl+C: nothing written to" "$errors" || fail "the stopped build said: $(cat "$errors")"
  [ ! -e "$out" ] || fail "the stopped build left its OUT"
  expect_no_leftovers "$parent"
}
