#!/bin/sh
# A package of this commit made from clean builds in folders of their own is
# the same, byte for byte, as the one package_unpacked_loads_and_captures
# made from the test's own build folders.
# usage: reproducible_test.sh SOURCE_DIR WORK_DIR REFERENCE_DIST
set -eu
root=$1
work=$2
reference=$3
rm -rf "$work"
[ -d "$reference" ] && [ "$(ls "$reference" | wc -l)" -eq 2 ] ||
  { echo "reproducible test: no packages in $reference (package_unpacked_loads_and_captures makes them)" >&2; exit 1; }
echo "reproducible test: a second package, from clean builds in $work"
"$root/scripts/package" --windows-build "$work/windows" --linux-build "$work/linux" --dist "$work/dist"
status=0
for package in "$reference"/*; do
  name=$(basename "$package")
  if cmp "$package" "$work/dist/$name"; then
    echo "reproducible test: $name is the same in both ($(wc -c <"$package") bytes)"
  else
    echo "reproducible test: $name differs between two builds" >&2
    status=1
  fi
done
[ "$(ls "$work/dist" | wc -l)" -eq 2 ] || { echo "reproducible test: expected two packages" >&2; status=1; }
# The build folders are large; what failed stays to be looked at.
[ $status -eq 0 ] && rm -rf "$work/windows" "$work/linux"
exit $status
