#!/usr/bin/env bash
# The capture's pace in the simulated game under Wine, with the game at a
# few paces of its own: frames per cell (median and worst) and cells per
# second with "Settle ms" 0 against the default 1000 ms, and the game's frame
# interval while it captures against idle. Every pace captures the same
# 4 x 4 cells of 300 units at the same back buffer (1920x1080 unless given:
# tiles of its height), through the scenario `pace_figures`, whose figure
# lines are printed. --frame-ms is the game's wait in each frame: its own
# drawing (Wine renders on the processor) comes on top, so the idle frame
# interval printed is the pace it really kept. Not part of scripts/test.
#
#   bench/pace_bench.sh [WIDTH HEIGHT]     (default 1920 1080)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
width=${1:-1920}
height=${2:-1080}

cmake --preset windows >/dev/null
cmake --build build/windows -j"${VANTOREL_JOBS:-2}" --target vantorel_sim vantorel e2e_scenarios >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-pace-bench.XXXXXX")
status=0
"$root/cmake/wineserver-run" -p "$root/build/windows/vantorel_sim.exe"
finish() {
  "$root/cmake/wineserver-run" -k
  if [ $status -eq 0 ]; then rm -rf "$work"; else echo "bench: logs and captures kept in $work"; fi
}
trap finish EXIT

# Name, then the simulated game's options.
paces=(
  "16 ms frames, no render lag|--frame-ms 16"
  "render lag 2, 40 ms frames with 0 to 30 ms of jitter|--render-lag 2 --frame-ms 40 --frame-jitter 30"
  "16 ms frames, ground streaming in over 300 ms|--frame-ms 16 --streaming-ms 300"
)
run=0
for pace in "${paces[@]}"; do
  name=${pace%%|*}
  read -r -a options <<<"${pace#*|}"
  run=$((run + 1))
  dir="$work/pace$run"
  mkdir -p "$dir"
  echo "bench: $name (${options[*]}) at ${width}x${height}"
  if (cd "$dir" && "$root/cmake/wine-run" "$root/build/windows/vantorel_sim.exe" \
    --product "Z:$root/build/windows/vantorel.dll" --log pace-log.txt \
    --scenario-library "Z:$root/build/windows/e2e_scenarios.dll" --scenario pace_figures \
    --width "$width" --height "$height" "${options[@]}" >"$dir/output.txt" 2>&1); then
    sed -n 's/^ *figures: /  /p' "$dir/output.txt"
  else
    grep -E "FAILED|figures|checker" "$dir/output.txt" || true
    echo "bench: $name FAILED (whole output in $dir/output.txt)"
    status=1
  fi
done
exit $status
