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
HEAD = 1024          # samples of a clip's head, about 23 ms
FOUND = 0.95         # normalised correlation that counts as the clip (then followed sample by sample)
TOLERANCE = 4        # largest sample difference that still counts as the clip
START_LOSS = 441     # samples at the start of a clip's sound that the output may drop (10 ms)
MAX_GAP = 22050      # longest silence the output may put in while it plays a clip (0.5 s)
PIECE = 441          # samples after a gap that must go on exactly as the clip does
MAX_REPEAT = 8820    # how far back in the clip it may go on after a gap (0.2 s)
ANCHOR_PIECES = 4    # pieces of HEAD samples from a clip's first sound on, tried to find it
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


class Correlator:
    """Normalised cross-correlation of one long signal with many short
    pieces; the signal's transform and running energy are made once."""

    def __init__(self, signal, longest):
        self.n = len(signal)
        self.size = 1 << (self.n + longest - 1).bit_length()
        self.spectrum = np.fft.rfft(signal, self.size)
        self.energy = np.concatenate(([0.0], np.cumsum(signal * signal)))

    def __call__(self, head):
        """For every offset p, the correlation coefficient (without removing
        the mean) of signal[p:p+len(head)] with head; 0 where the window is
        silent."""
        m = len(head)
        if self.n < m:
            return np.zeros(0)
        product = np.fft.irfft(self.spectrum * np.conj(np.fft.rfft(head, self.size)), self.size)[:self.n - m + 1]
        window = np.maximum(self.energy[m:] - self.energy[:-m], 0.0)
        norm = np.sqrt(window) * np.sqrt(np.sum(head * head))
        out = np.zeros(self.n - m + 1)
        loud = window > (QUIET * QUIET) * m
        out[loud] = product[loud] / norm[loud]
        return out


def normalised_correlation(signal, head):
    """Correlator(signal)(head), once."""
    return Correlator(signal, len(head))(head)


class Heard:
    """One clip in a recording: where it starts (the sample at which the
    clip's own first sample would lie), how many of its samples follow it,
    whether that is all of it (up to its last sounding sample), where in the
    recording it stops being heard, and how much silence the output put in
    between its samples (underruns)."""

    def __init__(self, clip, start, followed, end, gaps, anchor):
        self.clip = clip
        self.anchor = anchor    # the clip's sample at which it was found
        self.start = start
        self.followed = followed
        self.end = end          # the recording's sample after the last one followed
        self.gaps = gaps        # samples of silence put in, in all

    @property
    def number(self):
        return self.clip.number

    @property
    def whole(self):
        return self.followed >= self.clip.sounding_end

    @property
    def heard_end(self):
        """The recording's sample where the clip stops sounding."""
        return self.end - max(0, self.followed - self.clip.sounding_end)

    def __repr__(self):
        text = "clip %d at %.3f s, %s" % (self.number, self.start / RATE,
                                          "whole" if self.whole else "%.0f ms heard" % (self.followed * 1000 / RATE))
        return text + (" (%.0f ms of gaps)" % (self.gaps * 1000 / RATE) if self.gaps else "")


def _matching(recording, p, clip, i):
    """How many samples from recording[p] and clip.samples[i] on agree."""
    n = min(len(clip.samples) - i, len(recording) - p)
    if n <= 0:
        return 0
    bad = np.nonzero(np.abs(recording[p:p + n] - clip.samples[i:i + n]) > TOLERANCE)[0]
    return int(bad[0]) if len(bad) else n


def follow(recording, clip, i, p):
    """Follows the clip through the recording from an anchor, clip sample i
    lying at recording sample p: gives how many of its samples are heard,
    the recording's sample after the last of them, and the samples of
    silence put in between them.

    A stretch of silence in the recording (an underrun of the output) after
    which the clip goes on exactly, where it was, a little further on or a
    little back (the server may render a stretch again), is a gap, not an
    end."""
    gaps = 0
    while i < len(clip.samples) and p < len(recording):
        k = _matching(recording, p, clip, i)
        i += k
        p += k
        if i >= len(clip.samples) or p >= len(recording):
            break
        if np.abs(clip.samples[i:]).max() <= QUIET:
            # Only silence is left of the clip: it has been heard whole.
            p += len(clip.samples) - i
            i = len(clip.samples)
            break
        # Silence in the recording here, then the clip going on, maybe
        # further on than where it stopped (an underrun of the output puts
        # silence in and may leave samples out)?
        loud = np.nonzero(np.abs(recording[p:p + MAX_GAP]) > QUIET)[0]
        if not len(loud):
            break
        q = p + int(loud[0])
        piece = recording[q:q + PIECE]
        if _matching(recording, q, clip, i) >= min(len(piece), len(clip.samples) - i):
            # It goes on exactly where it stopped (the underrun left nothing
            # out): so it is taken even where the clip is too quiet to be
            # found by correlation, as in its last sounding samples.
            gaps += q - p
            p = q
            continue
        lo = max(0, i - MAX_REPEAT)
        window = clip.samples[lo:i + MAX_GAP + PIECE]
        ncc = normalised_correlation(window, piece)
        if not len(ncc):
            break
        j = lo + int(np.argmax(ncc))
        if np.abs(clip.samples[j:j + len(piece)] - piece[:len(clip.samples) - j]).max() > TOLERANCE:
            break
        gaps += q - p
        i, p = j, q
    return i, p, gaps


def start_loss(recording, heard):
    """How many samples at the start of a found clip's sound the recording
    does not hold as they are (all before the anchor when the clip was found
    by a later piece than its head)."""
    clip = heard.clip
    if heard.anchor > clip.lead:
        return heard.anchor - clip.lead
    lo = heard.start + clip.lead
    seg = recording[lo:lo + START_LOSS]
    bad = np.nonzero(np.abs(seg - clip.samples[clip.lead:clip.lead + len(seg)]) > TOLERANCE)[0]
    return int(bad[-1]) + 1 if len(bad) else 0


def anchors(recording, clip, correlate=None):
    """Where pieces of the clip's first sound lie exactly in the recording:
    (clip sample, recording sample) pairs. The head is tried first, then the
    pieces after it, so that a clip whose first samples the output mangled
    is found all the same."""
    found = []
    for m in range(ANCHOR_PIECES):
        a = clip.lead + m * HEAD
        piece = clip.samples[a:a + HEAD]
        if len(piece) < HEAD // 2 or np.abs(piece).max() <= QUIET:
            break
        ncc = (correlate or Correlator(recording, HEAD))(piece)
        above = np.nonzero(ncc > FOUND)[0]
        # One find per run of offsets above the threshold: its best offset.
        runs = np.split(above, np.nonzero(np.diff(above) > HEAD // 2)[0] + 1) if len(above) else []
        for run in runs:
            best = int(run[np.argmax(ncc[run])])
            # The head's first samples may be lost as the output starts.
            skip = START_LOSS if m == 0 else 0
            if np.abs(recording[best + skip:best + len(piece)] - piece[skip:]).max() <= TOLERANCE:
                found.append((a, best))
    return found


def find_clips(recording, clips):
    """Every clip heard in the recording, in order of start."""
    found = []
    correlate = Correlator(recording, HEAD)
    for clip in clips.values():
        # A later piece of the same playing lies later in the clip too, and
        # within a gap's length of where the first piece puts it; of each
        # playing, the first piece found counts.
        plays = []  # [first piece, last piece]
        for a, at in sorted(anchors(recording, clip, correlate), key=lambda x: x[1]):
            if plays:
                last_a, last_at = plays[-1][1]
                if a > last_a and abs((at - last_at) - (a - last_a)) <= MAX_GAP:
                    plays[-1][1] = (a, at)
                    continue
            plays.append([(a, at), (a, at)])
        for (a, at), _ in plays:
            followed, end, gaps = follow(recording, clip, a, at)
            found.append(Heard(clip, at - a, followed, end, gaps, a))
    return sorted(found, key=lambda h: h.start)


def unexplained(recording, heard):
    """Sounding samples of the recording that no found clip accounts for:
    the number of them and the first one's index (or None)."""
    covered = np.zeros(len(recording), bool)
    for h in heard:
        lo = max(0, h.start)
        covered[lo:max(lo, h.end)] = True
    loose = np.nonzero((np.abs(recording) > QUIET) & ~covered)[0]
    return len(loose), (int(loose[0]) if len(loose) else None)
