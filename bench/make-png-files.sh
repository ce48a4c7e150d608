#!/bin/sh
# Makes the large PNG files of the decoding benchmark into $1: a photograph-like RGB image, the same
# interlaced, and it with a radial alpha of four levels as a 256-colour palette with tRNS.
set -e
out=${1:?usage: make-png-files.sh output-directory}
mkdir -p "$out"
plain="-define png:exclude-chunks=date,time,tIME,tEXt,zTXt,iTXt,gAMA,cHRM,bKGD,sRGB,pHYs"
# A blurred plasma under a gradient, a few soft shapes, light noise.
/usr/bin/convert -seed 3 -size 2048x2048 plasma:fractal -blur 0x4 \
  '(' -size 2048x2048 gradient:'#302418'-'#e8f0ff' ')' -compose multiply -composite \
  -fill 'rgba(250,240,200,0.45)' -draw 'circle 620,700 620,1010' \
  -fill 'rgba(20,60,30,0.55)' -draw 'rectangle 1200,260 1820,880' \
  -fill 'rgba(90,20,40,0.5)' -draw 'polygon 300,1900 900,1300 1500,1950' \
  -fill 'rgba(255,255,255,0.3)' -draw 'ellipse 1500,1400 380,180 0,360' \
  -attenuate 0.25 +noise Gaussian -depth 8 "$out/photo.miff"
/usr/bin/convert "$out/photo.miff" -depth 8 -define png:color-type=2 -define png:compression-filter=5 $plain \
  "$out/photo.png"
/usr/bin/convert "$out/photo.miff" -depth 8 -define png:color-type=2 -define png:compression-filter=5 \
  -interlace PNG $plain "$out/photo-adam7.png"
/usr/bin/convert "$out/photo.miff" \
  '(' -size 2048x2048 radial-gradient:white-black -posterize 4 ')' -alpha off -compose CopyOpacity -composite \
  -colors 256 -type PaletteAlpha $plain "$out/palette.png"
rm -f "$out/photo.miff"
