#!/usr/bin/env bash
# corvanne-doc and corvanne-render end to end: their command lines, the default scene dumps to JSON
# and builds back to the same bytes (inline and with extracted files), and renders headless to a PNG
# of the right size and to raw frames on standard output.
set -euo pipefail
doc="$1"
render="$2"
scene="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$doc" dump "$scene" -o "$work/inline.json"
"$doc" build "$work/inline.json" -o "$work/inline.scene"
cmp "$scene" "$work/inline.scene"

"$doc" dump "$scene" -o "$work/extracted.json" --extract "$work/files"
ls "$work/files" | grep -q '\.png$'
"$doc" build "$work/extracted.json" -o "$work/extracted.scene"
cmp "$scene" "$work/extracted.scene"

# Both print the project's version; a mistake on the command line exits with 2, a --help with 0.
for tool in "$doc" "$render"; do
  name=$(basename "$tool")
  [[ "$("$tool" --version)" =~ ^$name\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "$name --version"; exit 1; }
  status=0
  "$tool" --bogus >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || { echo "$name --bogus exited with $status"; exit 1; }
  "$tool" --help | grep -q -- '--version' || { echo "$name --help does not list --version"; exit 1; }
done

# A bad document is refused with the one message users see, and exit code 1.
printf 'not a scene' > "$work/bad.scene"
if "$render" --scene "$work/bad.scene" --time 0 --out "$work/bad.png" 2> "$work/bad.err"; then
  echo "a bad scene rendered"; exit 1
fi
grep -q 'Cannot open file: Wrong file format.' "$work/bad.err"

"$render" --time 0.5 --size 64x36 --out "$work/frame.png"
# PNG signature, then the IHDR width and height: 64 x 36.
[ "$(od -An -tx1 -N8 "$work/frame.png" | tr -d ' \n')" = 89504e470d0a1a0a ]
[ "$(od -An -tx1 -j16 -N8 "$work/frame.png" | tr -d ' \n')" = 0000004000000024 ]
# Raw video on standard output: 3 frames of 16 x 9 RGBA pixels, nothing else.
"$render" --frames 3 --size 16x9 --out - > "$work/frames.rgba"
[ "$(wc -c < "$work/frames.rgba")" -eq $((3 * 16 * 9 * 4)) ]
# The default scene moves: stars twinkle, the aurora sways, the lake ripples.
"$render" --time 2 --size 160x90 --out "$work/early.png"
"$render" --time 2.5 --size 160x90 --out "$work/later.png"
if cmp -s "$work/early.png" "$work/later.png"; then
  echo "the default scene stands still"; exit 1
fi
echo "tools: 1 passed, 0 failed"
