#!/usr/bin/env python3
"""Writes the interface sounds: short tones made here, 16-bit mono PCM at
16000 Hz, into quorvel_messaging/assets/sounds/. Run it again after changing a
clip; the output is the same on every run."""

import math
import os
import struct
import wave

RATE = 16000
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "quorvel_messaging", "assets", "sounds")


def tone(freq, ms, level=0.5, attack=8, release=40, shape="sine"):
    n = int(RATE * ms / 1000)
    a = max(1, int(RATE * attack / 1000))
    r = max(1, int(RATE * release / 1000))
    out = []
    for i in range(n):
        t = i / RATE
        if shape == "soft":
            v = math.sin(2 * math.pi * freq * t) * 0.8 + math.sin(4 * math.pi * freq * t) * 0.2
        else:
            v = math.sin(2 * math.pi * freq * t)
        env = min(1.0, i / a, (n - i) / r)
        out.append(v * env * level)
    return out


def rest(ms):
    return [0.0] * int(RATE * ms / 1000)


def glide(f0, f1, ms, level=0.5):
    n = int(RATE * ms / 1000)
    out, phase = [], 0.0
    for i in range(n):
        f = f0 + (f1 - f0) * i / n
        phase += 2 * math.pi * f / RATE
        env = min(1.0, i / 80, (n - i) / 400)
        out.append(math.sin(phase) * env * level)
    return out


CLIPS = {
    "connected": tone(660, 90) + tone(880, 140),
    "disconnected": tone(880, 90) + tone(587, 160),
    "user_joined": tone(740, 70, 0.4) + tone(988, 110, 0.4),
    "user_moved": tone(587, 70, 0.4) + tone(740, 70, 0.4) + tone(988, 120, 0.4),
    "mute": tone(440, 80, 0.45, release=30),
    "unmute": tone(660, 80, 0.45, release=30),
    "deafen": tone(523, 70, 0.45) + tone(392, 110, 0.45),
    "undeafen": tone(392, 70, 0.45) + tone(523, 110, 0.45),
    "stream_started": glide(500, 900, 220, 0.45),
    "stream_ended": glide(900, 500, 220, 0.45),
    "ring_in": tone(784, 180, shape="soft") + rest(60) + tone(659, 180, shape="soft") + rest(700),
    "ring_out": tone(440, 400, 0.35, shape="soft") + rest(1200),
    "message_failed": tone(330, 110, 0.5) + rest(40) + tone(262, 160, 0.5),
    "message_in": tone(1046, 60, 0.4) + tone(1318, 90, 0.4),
}


def write(name, samples):
    path = os.path.join(OUT, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, int(round(s * 32767))))) for s in samples))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, samples in CLIPS.items():
        write(name, samples)


if __name__ == "__main__":
    main()
