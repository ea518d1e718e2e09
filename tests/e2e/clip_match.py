"""Finds which of the program's sound clips a recording holds, where each
starts and how much of it is heard.

A clip is found by normalised cross-correlation of the recording with the
first sounding samples of each clip (its "head"); from the offset found, the
recording is compared with the clip sample by sample to tell how long it
follows the clip: to its end, or until something else (silence, another
clip) takes over. Wine's PulseAudio output into a null sink at the clips' own
format passes the samples through unchanged, so the comparison allows only a
tiny difference.

Needs numpy (Debian: python3-numpy).
"""

import os
import wave

import numpy as np

RATE = 44100
HEAD = 2048          # samples of a clip's head, about 46 ms
FOUND = 0.98         # normalised correlation that counts as the clip
TOLERANCE = 4        # largest sample difference that still counts as the clip
QUIET = 4            # a sample at most this far from 0 counts as silence


class Clip:
    def __init__(self, number, samples):
        self.number = number
        self.samples = samples.astype(np.float64)  # mono
        sounding = np.nonzero(np.abs(self.samples) > QUIET)[0]
        if len(sounding) == 0:
            raise ValueError("clip %d is silent" % number)
        self.lead = int(sounding[0])         # silent samples before it sounds
        self.sounding_end = int(sounding[-1]) + 1
        self.head = self.samples[self.lead:self.lead + HEAD]

    @property
    def seconds(self):
        return len(self.samples) / RATE


def read_wav(path):
    """The samples of a 16-bit PCM WAV as an int array (frames, channels)."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError("%s: not 16-bit" % path)
        data = np.frombuffer(w.readframes(w.getnframes()), "<i2")
        return data.reshape(-1, w.getnchannels())


def load_clips(sound_dir):
    """The seven clips of the program, by cue number."""
    clips = {}
    for number in range(1, 8):
        samples = read_wav(os.path.join(sound_dir, "MURLE_SOUND_%d.wav" % number))
        clips[number] = Clip(number, samples.mean(axis=1))
    return clips


def read_raw(path, channels=2):
    """A raw recording (s16le, interleaved) as a mono float array."""
    data = np.fromfile(path, "<i2")
    data = data[:len(data) - len(data) % channels].reshape(-1, channels)
    return data.mean(axis=1)


def normalised_correlation(signal, head):
    """For every offset p, the correlation coefficient (without removing the
    mean) of signal[p:p+len(head)] with head; 0 where the window is silent."""
    n = len(signal)
    m = len(head)
    if n < m:
        return np.zeros(0)
    size = 1 << (n + m - 1).bit_length()
    product = np.fft.irfft(np.fft.rfft(signal, size) * np.conj(np.fft.rfft(head, size)), size)[:n - m + 1]
    energy = np.concatenate(([0.0], np.cumsum(signal * signal)))
    window = np.maximum(energy[m:] - energy[:-m], 0.0)
    norm = np.sqrt(window) * np.sqrt(np.sum(head * head))
    out = np.zeros(n - m + 1)
    loud = window > (QUIET * QUIET) * m
    out[loud] = product[loud] / norm[loud]
    return out


class Heard:
    """One clip in a recording: where it starts (the sample at which the
    clip's own first sample would lie), how many of its samples follow it,
    and whether that is all of it (up to its last sounding sample)."""

    def __init__(self, clip, start, followed):
        self.clip = clip
        self.start = start
        self.followed = followed

    @property
    def number(self):
        return self.clip.number

    @property
    def whole(self):
        return self.followed >= self.clip.sounding_end

    @property
    def heard_end(self):
        """The sample where the clip stops being heard."""
        return self.start + min(self.followed, self.clip.sounding_end)

    def __repr__(self):
        return "clip %d at %.3f s, %s" % (self.number, self.start / RATE,
                                         "whole" if self.whole else "%.0f ms heard" % (self.followed * 1000 / RATE))


def followed_length(recording, clip, start):
    """How many samples of the clip, from its first, the recording holds
    from `start` on before it differs."""
    lo = max(0, -start)
    seg = recording[start + lo:start + len(clip.samples)]
    diff = np.abs(seg - clip.samples[lo:lo + len(seg)]) > TOLERANCE
    bad = np.nonzero(diff)[0]
    return lo + (int(bad[0]) if len(bad) else len(seg))


def find_clips(recording, clips):
    """Every clip heard in the recording, in order of start."""
    candidates = []
    for clip in clips.values():
        ncc = normalised_correlation(recording, clip.head)
        above = np.nonzero(ncc > FOUND)[0]
        # One find per run of offsets above the threshold: its best offset.
        runs = np.split(above, np.nonzero(np.diff(above) > HEAD // 2)[0] + 1) if len(above) else []
        for run in runs:
            best = int(run[np.argmax(ncc[run])])
            start = best - clip.lead
            candidates.append((start, float(ncc[best]), clip))
    found = []
    for start, score, clip in sorted(candidates, key=lambda c: c[0]):
        heard = Heard(clip, start, followed_length(recording, clip, start))
        # The head must really be in the recording, not just correlate with it.
        if heard.followed < clip.lead + min(HEAD, clip.sounding_end - clip.lead) // 2:
            continue
        found.append(heard)
    return found


def unexplained(recording, heard):
    """Sounding samples of the recording that no found clip accounts for:
    the number of them and the first one's index (or None)."""
    covered = np.zeros(len(recording), bool)
    for h in heard:
        lo = max(0, h.start)
        covered[lo:max(lo, h.start + h.followed)] = True
    loose = np.nonzero((np.abs(recording) > QUIET) & ~covered)[0]
    return len(loose), (int(loose[0]) if len(loose) else None)
