#!/usr/bin/env bash
# Renders galaxy.mov, the About window's movie: a two-armed spiral of stars
# that turns by half a turn over its length, so the loop joins without a jump
# (the arms and the star field both repeat after half a turn). Drawn with
# ffmpeg's own generators and filters; Motion JPEG in a QuickTime file, which
# the GStreamer good plugins decode. ffmpeg is needed only to run this script:
# the rendered file is committed.
# usage: resources/render-galaxy.sh [OUTPUT]
set -euo pipefail
out="${1:-$(dirname "$0")/galaxy.mov}"
width=440
height=180
seconds=8
fps=12

# Per pixel: polar coordinates of the tilted disc (st 0 radius, st 1 angle
# less the turn so far), the glow of the arms (st 2), the core (st 3), and a
# star where a hash of the pixel's turned polar cell is high (st 4).
common="st(0,hypot(X-W/2,(Y-H/2)*2.2));\
st(1,atan2((Y-H/2)*2.2,X-W/2)-T*PI/${seconds});\
st(2,pow(max(cos(2*ld(1)-2.6*log(ld(0)+1)),0),3)*exp(-ld(0)/110));\
st(3,exp(-ld(0)*ld(0)/260));\
st(4,gt(mod(abs(sin(floor(ld(0)/1.5)*12.9898+floor(mod(ld(1)+8*PI,PI)*ld(0)/1.5)*78.233)*43758.5453),1),0.9975-0.06*ld(2)));"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "color=c=black:s=${width}x${height}:r=${fps}:d=${seconds},format=rgb24" \
  -vf "geq=r='${common}min(255,110*ld(2)+255*ld(3)+230*ld(4))':g='${common}min(255,120*ld(2)+235*ld(3)+225*ld(4))':b='${common}min(255,200*ld(2)+200*ld(3)+255*ld(4))'" \
  -an -c:v mjpeg -q:v 8 -pix_fmt yuvj420p -f mov "$out"
