#!/usr/bin/python3
"""Measures the seven sound clips as a listener would meet them and draws
their spectrogram.

Usage:  /usr/bin/python3 art/sound_report.py [--sounds DIR] [--png FILE]

Prints a Markdown table: length, peak (sample and 4x oversampled, dBFS),
RMS over the whole clip and over its sounding part (dBFS), loudness in LUFS
(ITU-R BS.1770: K-weighting, 400 ms blocks, absolute and relative gates),
the level of the first and last millisecond and the largest step between
two samples (clicks), the DC offset and the count of samples at full scale.
With --png it also writes a spectrogram of the seven clips one above the
other (0 to 8 kHz, a tick every kHz at the left and every 0.5 s at the
bottom, 80 dB from black to white), each labelled with its cue number.  Needs numpy (Debian: python3-numpy).
"""

import argparse
import math
import os
import sys
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402  (its PNG writer and pixel font)

RATE = 44100


def read(path):
    with wave.open(path, "rb") as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, RATE):
            raise ValueError("%s: not 16-bit stereo at 44100 Hz" % path)
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, 2).astype(np.float64) / 32768.0


def db(x):
    return 20 * math.log10(x) if x > 0 else float("-inf")


def biquad(x, b, a):
    """Direct form I, one channel."""
    y = np.zeros_like(x)
    x1 = x2 = y1 = y2 = 0.0
    b0, b1, b2 = b
    _, a1, a2 = a
    for i, xi in enumerate(x):
        yi = b0 * xi + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, xi, y1, yi
        y[i] = yi
    return y


def k_weighting(fs):
    """The two filters of BS.1770 for sample rate fs."""
    k = math.tan(math.pi * 1681.974450955533 / fs)
    q = 0.7071752369554196
    vh = 10 ** (3.999843853973347 / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0), \
        (1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    k = math.tan(math.pi * 38.13547087602444 / fs)
    q = 0.5003270373238773
    a0 = 1 + k / q + k * k
    highpass = (1.0, -2.0, 1.0), (1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return shelf, highpass


def loudness(stereo):
    """Integrated loudness in LUFS, gated as BS.1770-4 says."""
    shelf, highpass = k_weighting(RATE)
    z = [biquad(biquad(stereo[:, ch], *shelf), *highpass) ** 2 for ch in range(2)]
    block, step = int(0.4 * RATE), int(0.1 * RATE)
    starts = range(0, max(1, len(stereo) - block + 1), step)
    power = np.array([sum(zc[s:s + block].mean() for zc in z) for s in starts])
    lk = -0.691 + 10 * np.log10(np.maximum(power, 1e-20))
    kept = power[lk > -70]
    if len(kept) == 0:
        return float("-inf")
    relative = -0.691 + 10 * np.log10(kept.mean()) - 10
    kept = kept[-0.691 + 10 * np.log10(kept) > relative]
    return -0.691 + 10 * math.log10(kept.mean())


def oversampled_peak(x, factor=4):
    n = len(x)
    spectrum = np.fft.rfft(x)
    up = np.fft.irfft(spectrum, n * factor) * factor
    return float(np.abs(up).max())


def measure(stereo):
    mono = stereo.mean(axis=1)
    sounding = np.nonzero(np.abs(mono) > 10 ** (-60 / 20))[0]
    part = mono[sounding[0]:sounding[-1] + 1] if len(sounding) else mono
    edge = int(0.001 * RATE)
    return {
        "length": len(stereo) / RATE,
        "sounding": len(part) / RATE,
        "peak": db(np.abs(stereo).max()),
        "true_peak": db(oversampled_peak(mono)),
        "rms": db(math.sqrt(np.mean(mono ** 2))),
        "rms_sounding": db(math.sqrt(np.mean(part ** 2))),
        "lufs": loudness(stereo),
        "start": db(np.abs(mono[:edge]).max()),
        "end": db(np.abs(mono[-edge:]).max()),
        "dc": db(abs(mono.mean())),
        "full_scale": int(np.count_nonzero(np.abs(stereo) >= 32767 / 32768)),
        "step": db(np.abs(np.diff(mono)).max()),
    }


# black, violet, red, orange, yellow, white: level from quiet to loud
HEAT = np.array([(0, 0, 0), (60, 10, 110), (190, 30, 80), (250, 120, 20), (255, 220, 60), (255, 255, 255)], float)


def heat(v):
    pos = v * (len(HEAT) - 1)
    i = np.minimum(pos.astype(int), len(HEAT) - 2)
    f = (pos - i)[..., None]
    return (HEAT[i] * (1 - f) + HEAT[i + 1] * f).astype(np.uint8)


def spectrogram(clips, width_px_per_s=400, height=200, top_hz=8000, range_db=80):
    """One RGB picture: each clip's spectrogram, a label strip above it."""
    n_fft, hop = 2048, RATE // width_px_per_s
    window = np.hanning(n_fft)
    bins = int(top_hz / (RATE / n_fft))
    longest = max(len(c) for c in clips.values())
    width = 40 + int(longest / hop) + 1
    rows = []
    for cue, mono in sorted(clips.items()):
        padded = np.concatenate((np.zeros(n_fft // 2), mono, np.zeros(n_fft)))
        cols = []
        for start in range(0, len(mono), hop):
            frame = padded[start:start + n_fft] * window
            cols.append(np.abs(np.fft.rfft(frame))[:bins])
        mag = np.array(cols).T  # frequency x time
        level = 20 * np.log10(np.maximum(mag / (n_fft / 4), 1e-12))
        v = np.clip((level + range_db + 6) / range_db, 0, 1)
        # low frequencies at the bottom, resampled to `height` rows
        v = v[::-1][np.linspace(0, bins - 1, height).astype(int)]
        pic = np.zeros((height, width, 3), np.uint8) + 16
        pic[:, 40:40 + v.shape[1]] = heat(v)
        label = np.zeros((height, 40, 3), np.uint8) + 16
        generate.draw_text(label, 8, height // 2 - 8, str(cue), (255, 255, 255), k=3)
        pic[:, :40] = np.maximum(pic[:, :40], label)
        # a tick every kHz at the left edge of the picture
        for khz in range(1, int(top_hz / 1000)):
            y = height - 1 - int(khz * 1000 / top_hz * (height - 1))
            pic[y, 40:46] = (200, 200, 200)
        # a tick every 0.5 s along the bottom
        for t in np.arange(0, longest / RATE, 0.5):
            x = 40 + int(t * width_px_per_s)
            if x < width:
                pic[height - 6:, x] = (200, 200, 200)
        rows.append(pic)
        rows.append(np.zeros((4, width, 3), np.uint8) + 90)
    return np.concatenate(rows[:-1])


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument("--sounds", default=os.path.join(here, "resources", "sounds"))
    ap.add_argument("--png", default="")
    args = ap.parse_args()
    clips = {}
    print("| cue | length s | sounding s | peak dBFS | true peak dBFS | RMS dBFS | RMS sounding dBFS | loudness LUFS "
          "| first ms dBFS | last ms dBFS | largest step dBFS | DC dBFS | samples at full scale |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for cue in range(1, 8):
        stereo = read(os.path.join(args.sounds, "MURLE_SOUND_%d.wav" % cue))
        clips[cue] = stereo.mean(axis=1)
        m = measure(stereo)
        print("| %d | %.2f | %.2f | %.1f | %.1f | %.1f | %.1f | %.1f | %.0f | %.0f | %.1f | %.0f | %d |" % (
            cue, m["length"], m["sounding"], m["peak"], m["true_peak"], m["rms"], m["rms_sounding"], m["lufs"],
            m["start"], m["end"], m["step"], m["dc"], m["full_scale"]))
    if args.png:
        with open(args.png, "wb") as f:
            f.write(generate.png_rgb_bytes(spectrogram(clips)))


if __name__ == "__main__":
    main()
