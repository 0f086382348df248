#!/usr/bin/env bash
# vantorel-map.exe under 64-bit Wine against the Linux build of the same
# sources, on one capture: the same map.json and the same stitched images,
# pixel for pixel. The Windows build is given the capture by a drive-letter
# path with backslashes, as Explorer hands it over.
#   windows_build_matches_linux.sh LINUX_TOOL WINDOWS_TOOL WINE_RUN CAPTURE WORK
set -euo pipefail
linux_tool=$1 windows_tool=$2 wine_run=$3 capture=$4 work=$5

if [ ! -f "$capture/info.txt" ] && ! ls "$capture"/*/info.txt >/dev/null 2>&1; then
  echo "no capture at $capture: run the windows preset's scenarios first" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

"$linux_tool" build --quiet --tile-format png "$capture" -o "$work/linux" >/dev/null
"$wine_run" "$windows_tool" build --quiet --tile-format png "$(windows_path "$capture")" \
  -o "$(windows_path "$work/windows")" >/dev/null
# Again from a folder named with spaces and letters outside any ANSI code
# page, into an OUT named so too: the same build.
named="$work/Zoë Ünï 地図"
mkdir -p "$named"
cp -a "$capture" "$named/$(basename "$capture")"
"$wine_run" "$windows_tool" build --quiet --tile-format png "$(windows_path "$named/$(basename "$capture")")" \
  -o "$(windows_path "$named/carte é")" >/dev/null

python3 - "$work/linux" "$work/windows" "$named/carte é" <<'EOF'
import json, sys
linux, windows, named = (json.load(open(folder + "/map.json", encoding="utf-8")) for folder in sys.argv[1:4])
if named != windows:
    print("map.json of the build under a non-ASCII folder differs from the other Windows build's")
    sys.exit(1)
if linux != windows:
    for key in sorted(set(linux) | set(windows)):
        if linux.get(key) != windows.get(key):
            print(f"map.json differs at {key!r}:\n  linux   {linux.get(key)!r}\n  windows {windows.get(key)!r}")
    sys.exit(1)
if not any(m["image"] for m in linux["maps"]):
    print("the capture gave no stitched image to compare")
    sys.exit(1)
EOF

# Decoded by the host's libvips: the pixels, not the encoder's bytes.
same_pixels() {
  local a=$1 b=$2 field
  for field in width height bands; do
    [ "$(vipsheader -f $field "$a")" = "$(vipsheader -f $field "$b")" ] || return 1
  done
  vips rawsave "$a" "$work/a.raw" && vips rawsave "$b" "$work/b.raw" && cmp -s "$work/a.raw" "$work/b.raw"
}

status=0
images=$(python3 -c 'import json,sys; print("\n".join(m["image"] for m in json.load(open(sys.argv[1]))["maps"] if m["image"]))' \
  "$work/linux/map.json")
for image in $images; do
  if ! cmp -s "$work/windows/$image" "$named/carte é/$image"; then
    echo "$image: the build under a non-ASCII folder wrote another file"
    status=1
  fi
  if same_pixels "$work/linux/$image" "$work/windows/$image"; then
    echo "$image: equal, $(vipsheader "$work/linux/$image" | cut -d: -f2-)"
  else
    echo "$image: the Windows build's pixels differ from the Linux build's"
    status=1
  fi
done
# The web tiles too: the same names, the same pixels.
(cd "$work/linux" && find tiles -type f | sort) >"$work/linux-tiles.txt"
(cd "$work/windows" && find tiles -type f | sort) >"$work/windows-tiles.txt"
if ! cmp -s "$work/linux-tiles.txt" "$work/windows-tiles.txt"; then
  echo "the web tiles differ in their names:"
  diff "$work/linux-tiles.txt" "$work/windows-tiles.txt" | head -n 20
  status=1
fi
differing=0
while read -r tile; do
  # Equal bytes are equal pixels; only tiles encoded differently are decoded.
  cmp -s "$work/linux/$tile" "$work/windows/$tile" || same_pixels "$work/linux/$tile" "$work/windows/$tile" ||
    differing=$((differing + 1))
done <"$work/linux-tiles.txt"
echo "web tiles: $(wc -l <"$work/linux-tiles.txt") built, $differing with other pixels than Linux's"
[ $differing -eq 0 ] || status=1
[ $status -eq 0 ] && rm -rf "$work"
exit $status
