#!/usr/bin/env bash
# vantorel-map build against the vips command line doing the same outputs on
# one synthetic capture: the stitched PNG and the web map's 256-px PNG tiles.
# Prints each side's wall time and peak memory (GNU time's maximum resident
# set size). Not part of scripts/test.
#
#   bench/map_build_bench.sh [CELLS [SIDE]]     (default 16 x 16 tiles of 1080 px)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cells=${1:-16}
side=${2:-1080}

cmake --preset native >/dev/null
cmake --build build/native -j"${VANTOREL_JOBS:-2}" --target vantorel-map map_bench_capture >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-map-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
capture="$work/capture/map1"
echo "bench: writing a ${cells} x ${cells} capture of ${side}-px tiles"
"$root/build/native/bench/map_bench_capture" "$capture" "$cells" "$side"

# measure NAME COMMAND...: wall seconds and peak RSS (largest process) in MB.
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log"
    echo "bench: $name failed"
    exit 1
  }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
  printf '%-14s wall %s  peak memory %d MB\n' "$name" "$wall" $((rss / 1024))
  echo "$wall $rss" >"$work/$name.figures"
}

sync
# --big-png: the map is wider than 16384 px; --keep-alpha: ImageMagick reads
# the tiles as RGBA, so both sides write RGBA images.
echo "bench: vantorel-map build"
measure vantorel-map "$root/build/native/vantorel-map" build --quiet --big-png --keep-alpha "$capture" -o "$work/ours"

# The same image for the vips command line: tiles in their places (row 0 at
# the bottom, column 0 on the right), read through its ImageMagick loader.
tiles=()
for ((down = 0; down < cells; ++down)); do
  for ((across = 0; across < cells; ++across)); do
    tiles+=("$capture/grid_$((cells - 1 - down))_$((cells - 1 - across)).tga")
  done
done
mkdir -p "$work/vips"
# Debian's ImageMagick policy caps its pixel cache at 256 MiB of memory and
# 1 GiB of disk, less than the whole tiles it holds for the join; a policy of
# the benchmark's own raises the caps for this run only.
mkdir -p "$work/magick"
cat >"$work/magick/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="disk" value="32GiB"/>
</policymap>
POLICY
echo "bench: vips arrayjoin + vips dzsave"
MAGICK_CONFIGURE_PATH="$work/magick" measure vips-pipeline bash -c '
  vips arrayjoin "$1" "$2/map1.png" --across "$3" &&
  vips dzsave "$2/map1.png" "$2/tiles" --layout google --tile-size 256 --overlap 0 --suffix .png' \
  _ "${tiles[*]}" "$work/vips" "$cells"

seconds() { awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }' <<<"$1"; }
read -r ourWall ourRss <"$work/vantorel-map.figures"
read -r vipsWall vipsRss <"$work/vips-pipeline.figures"
ours=$(seconds "$ourWall")
theirs=$(seconds "$vipsWall")
echo "bench: stitched images: $(vipsheader "$work/ours/map1.png") | $(vipsheader "$work/vips/map1.png")"
echo "bench: web tiles: $(find "$work/ours/tiles" -name '*.png' | wc -l) | $(find "$work/vips/tiles" -name '*.png' | wc -l)"
# vantorel-map writes at deflate's fastest level; the vips defaults at level 6.
echo "bench: output sizes: $(du -sm "$work/ours/map1.png" | cut -f1) MB + $(du -sm "$work/ours/tiles" | cut -f1) MB of tiles | $(du -sm "$work/vips/map1.png" | cut -f1) MB + $(du -sm "$work/vips/tiles" | cut -f1) MB of tiles"
awk -v o="$ours" -v t="$theirs" -v orss="$ourRss" -v trss="$vipsRss" 'BEGIN {
  printf "bench: throughput %.2fx the vips pipeline; peak memory %.2f of it (%d MB against %d MB)\n",
    t / o, orss / trss, orss / 1024, trss / 1024 }'
