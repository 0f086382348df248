#!/usr/bin/env bash
# vantorel-map build against the vips command line writing the same outputs
# with the same encoder settings on one synthetic capture: the stitched PNG
# at the tool's deflate level and the web map's 256-px tiles in the tool's
# default format and quality (read back from its map.json). Also the floor:
# the same outputs written by libvips from the pixels already stitched into
# one uncompressed .v file, the PNG and the tiles at the same time, which
# no single-thread PNG writer that still has to read the tiles can beat.
# Prints each side's wall time, CPU time (user + system: the floor's shows
# what its two processes get out of the cores) and peak memory (GNU time's
# maximum resident set size of the largest process), both ratios, the output
# sizes and the stitched PNG's size against the floor's, which one libvips
# thread deflated at the same level. Not part of scripts/test.
#
# With VANTOREL_MAP_BEFORE naming another vantorel-map (say, one built from
# main in a second build folder), that tool is measured too, just before this
# one, and its ratios are printed beside: a before and after pair under the
# same load. Each line also shows the load average it ran under.
#
#   bench/map_build_bench.sh [CELLS [SIDE]]     (default 16 x 16 tiles of 1080 px)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cells=${1:-16}
side=${2:-1080}
# The stitched PNG's deflate level in vantorel-map (kPngCompression).
png_level=1

cmake --preset native >/dev/null
cmake --build build/native -j"${VANTOREL_JOBS:-2}" --target vantorel-map map_bench_capture >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-map-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
capture="$work/capture/map1"
echo "bench: writing a ${cells} x ${cells} capture of ${side}-px tiles"
"$root/build/native/bench/map_bench_capture" "$capture" "$cells" "$side"

# measure NAME COMMAND...: wall time, CPU seconds and peak RSS (largest
# process) in MB.
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log"
    echo "bench: $name failed"
    exit 1
  }
  local wall cpu rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/$name.time")
  cpu=$(awk -F': ' '/(User|System) time \(seconds\)/ {s += $2} END {printf "%.1f", s}' "$work/$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
  printf '%-14s wall %s  cpu %s s  peak memory %d MB  (load average at its end %s)\n' "$name" "$wall" "$cpu" $((rss / 1024)) \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$wall $rss" >"$work/$name.figures"
}

sync
# --big-png: the map is wider than 16384 px; --keep-alpha: ImageMagick reads
# the tiles as RGBA, so both sides write RGBA images.
before=${VANTOREL_MAP_BEFORE:-}
if [ -n "$before" ]; then
  echo "bench: vantorel-map build, before ($before)"
  measure before "$before" build --quiet --big-png --keep-alpha "$capture" -o "$work/before"
  rm -rf "$work/before"
fi
echo "bench: vantorel-map build"
measure vantorel-map "$root/build/native/vantorel-map" build --quiet --big-png --keep-alpha "$capture" -o "$work/ours"

# The tiles' encoder settings as the tool wrote them.
read -r format quality extension < <(python3 -c '
import json, sys
m = json.load(open(sys.argv[1]))
print(m["tileFormat"], m["tileQuality"] or 0, m["tileExtension"])' "$work/ours/map.json")
case $format in
  png) suffix="$extension[compression=$png_level,filter=all]" ;;
  *) suffix="$extension[Q=$quality]" ;;
esac
echo "bench: tiles as $format ($suffix), stitched PNG at deflate level $png_level on both sides"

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
  vips arrayjoin "$1" "$2/map1.png[compression=$4]" --across "$3" &&
  vips dzsave "$2/map1.png" "$2/tiles" --layout google --tile-size 256 --overlap 0 --suffix "$5"' \
  _ "${tiles[*]}" "$work/vips" "$cells" "$png_level" "$suffix"

# The floor: the stitched pixels ready in one uncompressed file (not timed),
# then the PNG and the tiles written from it side by side.
mkdir -p "$work/floor"
MAGICK_CONFIGURE_PATH="$work/magick" vips arrayjoin "${tiles[*]}" "$work/stitched.v" --across "$cells"
sync
echo "bench: floor: vips copy + vips dzsave from the stitched .v, in parallel"
measure floor bash -c '
  vips copy "$1" "$2/map1.png[compression=$3]" & png=$!
  vips dzsave "$1" "$2/tiles" --layout google --tile-size 256 --overlap 0 --suffix "$4" || exit 1
  wait $png' _ "$work/stitched.v" "$work/floor" "$png_level" "$suffix"
rm -f "$work/stitched.v"

seconds() { awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }' <<<"$1"; }
read -r ourWall ourRss <"$work/vantorel-map.figures"
read -r vipsWall vipsRss <"$work/vips-pipeline.figures"
read -r floorWall floorRss <"$work/floor.figures"
ours=$(seconds "$ourWall")
theirs=$(seconds "$vipsWall")
floor=$(seconds "$floorWall")
echo "bench: stitched images: $(vipsheader "$work/ours/map1.png") | $(vipsheader "$work/vips/map1.png") | $(vipsheader "$work/floor/map1.png")"
tile_count() { find "$1" -name "*$extension" | wc -l; }
tile_mb() { find "$1" -name "*$extension" -printf '%s\n' | awk '{ s += $1 } END { printf "%.1f", s / 1e6 }'; }
echo "bench: web tiles (ours | vips | floor): $(tile_count "$work/ours/tiles") | $(tile_count "$work/vips/tiles") | $(tile_count "$work/floor/tiles")"
echo "bench: output sizes (ours | vips | floor): $(du -sm "$work/ours/map1.png" | cut -f1) MB + $(tile_mb "$work/ours/tiles") MB of tiles | $(du -sm "$work/vips/map1.png" | cut -f1) MB + $(tile_mb "$work/vips/tiles") MB | $(du -sm "$work/floor/map1.png" | cut -f1) MB + $(tile_mb "$work/floor/tiles") MB"
awk -v o="$(stat -c %s "$work/ours/map1.png")" -v f="$(stat -c %s "$work/floor/map1.png")" 'BEGIN {
  printf "bench: stitched PNG %d bytes, %+.2f%% against the single-thread writer'"'"'s %d (goal within 1%%)\n",
    o, (o / f - 1) * 100, f }'
awk -v o="$ours" -v t="$theirs" -v f="$floor" -v orss="$ourRss" -v trss="$vipsRss" 'BEGIN {
  printf "bench: throughput %.2fx the vips command line (goal at least 2.2, beyond it 2.5); time %.2fx the floor (goal at most 0.85)\n",
    t / o, o / f
  printf "bench: peak memory %d MB, %.2f of the command line'"'"'s %d MB (goal at most 0.25, and under 512 MB)\n",
    orss / 1024, orss / trss, trss / 1024 }'
if [ -n "$before" ]; then
  read -r beforeWall beforeRss <"$work/before.figures"
  awk -v b="$(seconds "$beforeWall")" -v o="$ours" -v t="$theirs" -v f="$floor" -v brss="$beforeRss" -v trss="$vipsRss" 'BEGIN {
    printf "bench: before: throughput %.2fx the vips command line, time %.2fx the floor, peak memory %.2f of the command line'"'"'s; after against before: time %.2fx\n",
      t / b, b / f, brss / trss, o / b }'
fi
