#!/usr/bin/env python3
"""The clip finder of the sound tests on made-up recordings built from the
program's own clips: what it finds, where, and how much of each is heard.

    clip_match_test.py [SOUND_DIR]
"""

import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness"))
import clip_match  # noqa: E402
from clip_match import RATE  # noqa: E402

SOUND_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                         "resources", "sounds")
CLIPS = None


def ms(t):
    return int(t * RATE / 1000)


def build(length_ms, parts, noise=0.0):
    """A recording: silence with clips laid in. parts: (cue, start ms, cut
    after ms or None, gain); later parts replace what lies under them unless
    gain is given as ("mix", g)."""
    out = np.zeros(ms(length_ms))
    for cue, start, cut, gain in parts:
        samples = CLIPS[cue].samples
        if cut is not None:
            samples = samples[:ms(cut)]
        lo = ms(start)
        hi = min(len(out), lo + len(samples))
        if isinstance(gain, tuple):
            out[lo:hi] += gain[1] * samples[:hi - lo]
        else:
            out[lo:] = 0.0  # a new clip stops the one playing
            out[lo:hi] = np.round(gain * samples[:hi - lo])
    if noise:
        out += np.random.RandomState(5).normal(0, noise, len(out))
    return out


class FindClips(unittest.TestCase):
    def test_each_clip_alone_is_found_whole_at_its_place(self):
        for cue in range(1, 8):
            with self.subTest(cue=cue):
                rec = build(3000, [(cue, 250, None, 1.0)])
                heard = clip_match.find_clips(rec, CLIPS)
                self.assertEqual([(h.number, h.start, h.whole) for h in heard], [(cue, ms(250), True)])
                self.assertEqual(clip_match.unexplained(rec, heard)[0], 0)

    def test_sequences(self):
        cases = [
            # name, parts, wanted: (cue, start ms, whole, heard ms or None)
            ("cue 7 cut by cue 3", [(7, 40, 130, 1.0), (3, 170, None, 1.0)],
             [(7, 40, False, 130), (3, 170, True, None)]),
            ("cue 5 cut, gap, cue 2", [(5, 0, 700, 1.0), (2, 750, None, 1.0)],
             [(5, 0, False, 700), (2, 750, True, None)]),
            # Cues 1 and 6 are over before the next step's cue comes.
            ("cue 1, cue 4 100 ms later", [(1, 100, 100, 1.0), (4, 200, None, 1.0)],
             [(1, 100, True, None), (4, 200, True, None)]),
            ("cue 6, cue 4 110 ms later", [(6, 0, 110, 1.0), (4, 110, None, 1.0)],
             [(6, 0, True, None), (4, 110, True, None)]),
            ("two in a row", [(2, 10, None, 1.0), (5, 1100, None, 1.0)],
             [(2, 10, True, None), (5, 1100, True, None)]),
            ("the same clip twice", [(4, 0, None, 1.0), (4, 600, None, 1.0)],
             [(4, 0, True, None), (4, 600, True, None)]),
        ]
        for name, parts, wanted in cases:
            with self.subTest(name):
                rec = build(4000, parts)
                heard = clip_match.find_clips(rec, CLIPS)
                self.assertEqual([(h.number, h.start, h.whole) for h in heard],
                                 [(cue, ms(start), whole) for cue, start, whole, _ in wanted])
                for h, (_, _, _, heard_ms) in zip(heard, wanted):
                    if heard_ms is not None:
                        # The cut clip is followed up to the cut, or a little
                        # beyond where its own samples happen to equal what
                        # replaced them.
                        self.assertGreaterEqual(h.followed, ms(heard_ms))
                        self.assertLess(h.followed, ms(heard_ms) + ms(5))
                self.assertEqual(clip_match.unexplained(rec, heard)[0], 0)

    def test_what_is_not_a_clip_played_as_it_is_stays_unexplained(self):
        cases = [
            ("two clips mixed", [(2, 0, None, 1.0), (5, 500, None, ("mix", 1.0))], [2]),
            ("a clip at half volume", [(3, 0, None, 0.5)], []),
            ("a clip under noise", [(7, 0, None, 1.0)], []),
        ]
        for name, parts, wanted_whole_or_start in cases:
            with self.subTest(name):
                rec = build(3000, parts, noise=30.0 if name == "a clip under noise" else 0.0)
                heard = clip_match.find_clips(rec, CLIPS)
                self.assertFalse(any(h.whole for h in heard), heard)
                self.assertGreater(clip_match.unexplained(rec, heard)[0], 0)
                # A mix is followed exactly only up to where the second clip
                # comes in.
                self.assertEqual([h.number for h in heard], wanted_whole_or_start)

    def test_a_few_samples_lost_as_the_output_starts_are_let_be(self):
        cases = [
            # cue, samples of its sound silenced at the start, the loss told
            # (the last silenced samples may happen to lie near the clip's own;
            # past the head the clip is found by the next piece)
            (1, 23, range(20, 24)),
            (4, 400, range(397, 401)),
            (6, 0, range(0, 1)),
            (4, 900, range(1024, 1025)),
        ]
        for cue, lost, told in cases:
            with self.subTest(cue=cue, lost=lost):
                rec = build(2000, [(cue, 100, None, 1.0)])
                sound = ms(100) + CLIPS[cue].lead
                rec[sound:sound + lost] = 0.0
                heard = clip_match.find_clips(rec, CLIPS)
                self.assertEqual([(h.number, h.start, h.whole) for h in heard], [(cue, ms(100), True)])
                self.assertIn(clip_match.start_loss(rec, heard[0]), told)
                self.assertEqual(clip_match.unexplained(rec, heard)[0], 0)

    def test_underruns_put_silence_in_and_may_leave_samples_out(self):
        cases = [
            # cue, where (ms into the clip), silence put in (ms), samples left out (ms; < 0: again)
            (5, 180, 10, 0),
            (5, 180, 10, 4),
            (3, 600, 2, 1),
            (2, 30, 15, 0),  # in the head: found by the next piece
            (5, 300, 400, 100),
            (3, 600, 5, -150),  # a stretch rendered again
            (3, 1271.3, 19, 0),  # in the quiet tail: its last 4 sounding samples come after the gap
        ]
        for cue, at, silence, dropped in cases:
            with self.subTest(cue=cue, at=at, silence=silence, dropped=dropped):
                clip = CLIPS[cue].samples
                cut = CLIPS[cue].lead + ms(at)
                played = np.concatenate((clip[:cut], np.zeros(ms(silence)), clip[cut + ms(dropped):]))
                rec = np.zeros(ms(100) + len(played) + ms(500))
                rec[ms(100):ms(100) + len(played)] = played
                heard = clip_match.find_clips(rec, CLIPS)
                self.assertEqual([(h.number, h.start, h.whole) for h in heard], [(cue, ms(100), True)])
                self.assertEqual(clip_match.unexplained(rec, heard)[0], 0)

    def test_a_cut_is_not_taken_for_an_underrun(self):
        """Silence, then another clip, or the same clip from its start."""
        for name, second in (("another clip", 4), ("the same clip again", 5)):
            with self.subTest(name):
                first = CLIPS[5].samples[:ms(400)]
                rec = np.zeros(ms(4000))
                rec[ms(100):ms(100) + len(first)] = first
                rec[ms(520):ms(520) + len(CLIPS[second].samples)] = CLIPS[second].samples
                heard = clip_match.find_clips(rec, CLIPS)
                self.assertEqual([(h.number, h.whole) for h in heard], [(5, False), (second, True)])

    def test_silence_holds_nothing(self):
        rec = np.zeros(ms(2000))
        self.assertEqual(clip_match.find_clips(rec, CLIPS), [])
        self.assertEqual(clip_match.unexplained(rec, []), (0, None))


class ClipFacts(unittest.TestCase):
    def test_heads_tell_the_clips_apart(self):
        """No clip's head correlates with another clip anywhere."""
        for a in CLIPS.values():
            for b in CLIPS.values():
                if a is b:
                    continue
                with self.subTest(head=a.number, clip=b.number):
                    ncc = clip_match.normalised_correlation(b.samples, a.head)
                    self.assertLess(ncc.max(), 0.8)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[-1].startswith("-"):
        SOUND_DIR = sys.argv.pop()
    CLIPS = clip_match.load_clips(SOUND_DIR)
    unittest.main()
