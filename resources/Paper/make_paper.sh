#!/bin/sh
# Remakes the paper pictures of this folder: builds make_paper.cpp against Qt 6, draws PNGs
# into a scratch folder and turns them into GIFs with few colours (ImageMagick, no dithering,
# so ruled lines stay single-coloured and the files stay small).
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O2 -fPIC "$here/make_paper.cpp" -o "$work/make_paper" \
    $(pkg-config --cflags --libs Qt6Gui)
"$work/make_paper" "$work"
for f in BlackBoard:24 MusicNote:4 EnglishNote:8 ManuScript_k:4 ManuScript_j:8 GraphNote:4; do
    name=${f%%:*}; colours=${f##*:}
    convert "$work/$name.png" +dither -colors "$colours" "$here/$name.gif"
done
ls -l "$here"/*.gif
