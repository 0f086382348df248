#!/bin/sh
# The render lag the capture measures at each of the simulated game's render
# lags 0 to 30 (16 ms frames), and the frames each cell takes with settle 3
# frames and 0 ms: at lag L a cell should cost L frames more than at lag 0.
# Runs in the Wine session scripts/test or the ctest fixture starts (or
# starts its own through cmake/wine-run). Usage: bench/render_lag_bench.sh [BUILD]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for lag in 0 1 2 3 4 5 8 12 20 30; do
  mkdir -p "$out/lag$lag"
  (cd "$out/lag$lag" && "$root/cmake/wine-run" "$build/vantorel_sim.exe" --product "Z:$build/vantorel.dll" \
    --log log.txt --scenario-library "Z:$build/e2e_scenarios.dll" --scenario render_lag_beyond_settle \
    --render-lag "$lag" --frame-ms 16 >/dev/null 2>&1) || echo "render lag $lag: the scenario failed"
  measured=$(grep -m1 '^Render lag: ' "$out/lag$lag/log.txt" || echo "no line")
  frames=$(grep -m1 '^Level 1: frames per cell' "$out/lag$lag/log.txt" | sed 's/^Level 1: //' || echo "no line")
  echo "game render lag $lag: $measured; $frames"
done
