#!/bin/sh
# scripts/package, then the zip unpacked into an empty folder: exactly the
# files a user should get, the library stripped with its debug link, every
# binary naming the version, and the unpacked loader loading the unpacked
# library into the simulated game, which captures a map the checker passes.
# The Linux tarball's map tool then checks that capture.
# usage: unpacked_test.sh SOURCE_DIR WINDOWS_BUILD_DIR WORK_DIR
set -eu
root=$1
build=$2
work=$3
fail() {
  echo "package test: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work/dist" "$work/unpacked" "$work/game" "$work/linux"

"$root/scripts/package" --windows-build "$build" --dist "$work/dist"
version=$(cat "$build/version/version.txt")
zip="$work/dist/vantorel-$version-windows.zip"
tarball="$work/dist/vantorel-$version-linux-x86_64.tar.gz"
[ -f "$zip" ] || fail "no $zip"
[ -f "$tarball" ] || fail "no $tarball"
python3 -m zipfile -e "$zip" "$work/unpacked"
tar -xzf "$tarball" -C "$work/linux"

# What the zip must hold, and nothing else. The Windows map tool and its
# libraries are there when their build is.
expected() {
  printf '%s\n' README.txt licences/Dear-ImGui.txt licences/SOURCES.txt licences/Zycore.txt licences/Zydis.txt \
    vantorel-load.exe vantorel.dll
  map_build="$root/build/windows-map"
  [ -f "$map_build/vantorel-map.exe" ] || return 0
  printf '%s\n' vantorel-map.exe licences/CLI11.txt licences/nlohmann-json.txt licences/Leaflet.txt \
    licences/Leaflet.fullscreen.txt
  for library in "$map_build"/*.dll; do
    [ -f "$library" ] && basename "$library"
  done
  for dsc in "${VANTOREL_DEPS:-/opt/vantorel-deps}"/windows-map/src/*.dsc; do
    [ -f "$dsc" ] && echo "licences/$(basename "$dsc" | cut -d_ -f1).txt"
  done
  return 0
}
[ -f "$root/build/windows-map/vantorel-map.exe" ] ||
  echo "package test: there is no Windows map tool build; the zip is checked without it"
# A source package fetched twice (two versions of libgsf) ships one licence.
expected | sort -u >"$work/expected.txt"
(cd "$work/unpacked" && find . -type f | sed 's|^\./||' | sort) >"$work/unpacked.txt"
diff -u "$work/expected.txt" "$work/unpacked.txt" || fail "the zip holds other files than expected (- missing, + extra)"
echo "package test: the zip holds $(wc -l <"$work/unpacked.txt") files, as expected"
# README.txt is the user guide's quick start as Windows text: the button
# named as the window shows it, every line ended with CR LF, no markdown left.
readme="$work/unpacked/README.txt"
head -n1 "$readme" | grep -q "^Vantorel $version for Windows" || fail "README.txt does not open with the version"
grep -q '"Generate minimap"' "$readme" || fail "README.txt does not name the button \"Generate minimap\""
grep -q 'SmartScreen' "$readme" || fail "README.txt says nothing of SmartScreen"
[ "$(grep -c "$(printf '\r')\$" "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
grep -q '`\|\*\*\|<!--' "$readme" && fail "README.txt keeps markdown marks"
echo "package test: $(wc -c <"$work/unpacked/vantorel.dll") bytes of vantorel.dll (stripped) against $(wc -c <"$build/vantorel.dll") built"

# Stripped, with a link to the debug information beside the build.
sections=$(i686-w64-mingw32-objdump -h "$work/unpacked/vantorel.dll")
echo "$sections" | grep -q '\.debug_info' && fail "vantorel.dll in the zip keeps its debug information"
echo "$sections" | grep -q '\.gnu_debuglink' || fail "vantorel.dll in the zip has no debug link"
[ -s "$build/vantorel.dll.debug" ] || fail "no vantorel.dll.debug beside the build"
# The version resource: its key and the version, as UTF-16.
for binary in vantorel.dll vantorel-load.exe; do
  python3 -c 'import sys; data = open(sys.argv[1], "rb").read()
sys.exit(0 if all(text.encode("utf-16-le") in data for text in ("VS_VERSION_INFO", "FileVersion", sys.argv[2])) else 1)' \
    "$work/unpacked/$binary" "$version" || fail "$binary carries no version resource with $version"
done

said=$("$root/cmake/wine-run" "$work/unpacked/vantorel-load.exe" --version | tr -d '\r')
[ "$said" = "vantorel-load $version" ] || fail "vantorel-load --version says '$said', not 'vantorel-load $version'"
said=$("$work/linux/vantorel-$version-linux-x86_64/vantorel-map" --version)
[ "$said" = "vantorel-map $version" ] || fail "vantorel-map --version says '$said', not 'vantorel-map $version'"

# The game loads the unpacked library with the unpacked loader and captures.
cd "$work/game"
"$root/cmake/wine-run" "$build/vantorel_sim.exe" --product "Z:$work/unpacked/vantorel.dll" --inject \
  --loader "Z:$work/unpacked/vantorel-load.exe" --log packaged-log.txt \
  --scenario-library "Z:$build/e2e_scenarios.dll" --scenario injected_in_level || fail "the capture failed"
grep -q "^vantorel-load: loaded Z:.*unpacked.vantorel\.dll into vantorel_sim\.exe" packaged-log.txt ||
  fail "the unpacked loader did not say it loaded the unpacked library"
first=$(grep -v '^vantorel-load: ' packaged-log.txt | head -n1 | tr -d '\r')
[ "$first" = "Vantorel $version" ] || fail "the library's first line is '$first', not 'Vantorel $version'"
"$work/linux/vantorel-$version-linux-x86_64/vantorel-map" check Vantorel/MP_Sim ||
  fail "the Linux map tool from the tarball does not pass the capture"
echo "package test: the unpacked loader loaded the unpacked library; its capture passed the checker"

# The unpacked vantorel-map.exe builds that capture under 64-bit Wine with
# nothing but the zip's DLLs (no WINEPATH to the build's libraries).
if [ -f "$work/unpacked/vantorel-map.exe" ]; then
  wine64_run="$root/cmake/windows-map/wine64-run"
  "$wine64_run" -p
  trap '"$wine64_run" -k' EXIT
  WINEPREFIX="${VANTOREL_WINE64PREFIX:-$HOME/.vantorel-wine64}" WINEARCH=win64 WINEDEBUG=-all WINEPATH= \
    wine "$work/unpacked/vantorel-map.exe" build -q 'Vantorel\MP_Sim' -o 'web map' ||
    fail "the unpacked vantorel-map.exe does not build the capture"
  python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1], encoding="utf-8")).get("generator") != "vantorel-map")' \
    "web map/map.json" 2>/dev/null && [ -s "web map/map1.png" ] ||
    fail "the unpacked vantorel-map.exe left no map.json or map1.png"
  echo "package test: the unpacked vantorel-map.exe built the capture's map under Wine"
fi
