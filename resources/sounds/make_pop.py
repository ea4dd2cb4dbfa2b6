#!/usr/bin/env python3
"""Writes pop.wav: the soft, short reminder sound (mono, 16-bit, 22050 Hz, about 110 ms).

A sine whose pitch falls from 880 Hz to 440 Hz, with a 4 ms rise and an exponential fall, and a
quiet second partial for a rounder tone. Deterministic, so the committed file can be rebuilt
exactly: python3 resources/sounds/make_pop.py
"""
import math
import pathlib
import struct
import wave

RATE = 22050
DURATION = 0.11
PEAK = 0.45  # of full scale: a soft sound


def sample(t: float) -> float:
    # Exponential glide keeps the fall of the pitch even to the ear.
    start, end = 880.0, 440.0
    k = math.log(end / start) / DURATION
    phase = 2 * math.pi * start * (math.exp(k * t) - 1) / k
    attack = min(1.0, t / 0.004)
    decay = math.exp(-t / 0.028)
    # Fade the last 10 ms so the sound ends at exactly zero without a click.
    tail = min(1.0, (DURATION - t) / 0.010)
    tone = math.sin(phase) + 0.18 * math.sin(2 * phase)
    return PEAK * attack * decay * tail * tone / 1.18


def main() -> None:
    count = int(RATE * DURATION)
    frames = b"".join(
        struct.pack("<h", round(32767 * sample(i / RATE))) for i in range(count)
    )
    out = pathlib.Path(__file__).with_name("pop.wav")
    with wave.open(str(out), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)


if __name__ == "__main__":
    main()
