#!/bin/sh
# Two packages of this commit, each from clean builds in folders of their
# own, are the same byte for byte.
# usage: reproducible_test.sh SOURCE_DIR WORK_DIR
set -eu
root=$1
work=$2
rm -rf "$work"
for copy in first second; do
  echo "reproducible test: the $copy package, from clean builds in $work/$copy"
  "$root/scripts/package" --windows-build "$work/$copy/windows" --linux-build "$work/$copy/linux" \
    --dist "$work/$copy/dist"
done
status=0
for package in "$work"/first/dist/*; do
  name=$(basename "$package")
  if cmp "$package" "$work/second/dist/$name"; then
    echo "reproducible test: $name is the same in both ($(wc -c <"$package") bytes)"
  else
    echo "reproducible test: $name differs between two clean builds" >&2
    status=1
  fi
done
[ "$(ls "$work/first/dist" | wc -l)" -eq 2 ] || { echo "reproducible test: expected two packages" >&2; status=1; }
# The build folders are large; what failed stays to be looked at.
[ $status -eq 0 ] && rm -rf "$work/first/windows" "$work/first/linux" "$work/second/windows" "$work/second/linux"
exit $status
