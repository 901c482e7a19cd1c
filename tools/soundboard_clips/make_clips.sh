#!/bin/sh
# Makes the twelve built-in soundboard clips from plain tone formulas
# (ffmpeg's expression source), 22050 Hz mono 16-bit WAV, a second or less.
# Run from the repository root; the clips are committed.
set -e
out=quorvel_messaging/assets/soundboard
mkdir -p "$out"
clip() { # id seconds expression
    ffmpeg -v error -y -f lavfi -i "aevalsrc='$3':s=22050:d=$2" -ac 1 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$out/$1.wav"
}
clip airhorn  0.9 "0.5*sgn(sin(2*PI*349*t))*min(1,t*20)*min(1,(0.9-t)*10)"
clip applause 1.0 "0.4*(random(0)*2-1)*abs(sin(2*PI*9*t))*exp(-t)"
clip tada     0.9 "0.3*(sin(2*PI*523*t)+sin(2*PI*659*t)*gte(t,0.15)+sin(2*PI*784*t)*gte(t,0.3))*exp(-1.5*t)"
clip rimshot  0.6 "0.6*(random(0)*2-1)*exp(-30*mod(t,0.2))*lt(t,0.6)"
clip drumroll 1.0 "0.5*(random(0)*2-1)*exp(-60*mod(t,0.05))*min(1,t*2)"
clip trombone 1.0 "0.4*sin(2*PI*(233-60*t)*t)*exp(-0.8*t)"
clip crickets 1.0 "0.3*sin(2*PI*4500*t)*gt(sin(2*PI*30*t),0)*gt(sin(2*PI*2*t),0)"
clip ding     0.8 "0.5*sin(2*PI*1318*t)*exp(-5*t)"
clip buzzer   0.7 "0.4*sgn(sin(2*PI*110*t))*min(1,(0.7-t)*20)"
clip boing    0.7 "0.5*sin(2*PI*(200+150*sin(2*PI*6*t))*t)*exp(-3*t)"
clip pew      0.5 "0.5*sin(2*PI*(1800-3000*mod(t,0.25))*t)*exp(-12*mod(t,0.25))"
clip whoosh   0.8 "0.5*(random(0)*2-1)*sin(PI*t/0.8)"
