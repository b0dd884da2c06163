#!/usr/bin/env bash
# Every sample scene dumps to JSON and builds back to the same bytes.
set -euo pipefail
doc="$1"
dir="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=0
while read -r name; do
  [ -n "$name" ] || continue
  "$doc" dump "$dir/$name.scene" -o "$work/$name.json"
  "$doc" build "$work/$name.json" -o "$work/$name.scene"
  cmp "$dir/$name.scene" "$work/$name.scene"
  count=$((count + 1))
done < "$dir/samples.txt"
[ "$count" -gt 0 ]
echo "samples: $count round trips"
