#!/usr/bin/env python3
"""make_corpus.py - derives the damaged-file corpora of the readers.

Every folder tests/data/corpus/<reader>/ holds valid seed files, named
seed-*; this tool replaces the other files of the folder with damaged
copies of the seeds: truncations, single-bit flips, dropped and duplicated
ranges, and bytes set to 0x00 or 0xff.  The copies depend only on the seed
bytes and the reader's name, so running it again gives the same corpus.

    tools/make_corpus.py [--count N] [reader ...]

Seeds that need the system's own writers come from the build:
    build-test/kv_corpus_seeds tests/data/corpus
The spelling lexicons' seeds (spell_lexicon/) are small lexicons written by
build-test/lexbuild from a few English and French words.
Others are fixtures of tests/data and compiled resource files, and the
serialiser's seeds (qxdr/) are written by hand: the fuzz target's selector
byte, then the wire form (two nodes, a union arm, two strings, a drawing-
file header).
"""
import argparse
import hashlib
import os
import random
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "corpus")


def damaged(seed, rng, count):
    n = len(seed)
    out = []
    for cut in sorted({0, 1, 4, 8, 12, 16, 24, 32, n // 2, n - 1}):
        if 0 <= cut < n:
            out.append(("trunc%d" % cut, seed[:cut]))
    for i in range(count):
        if n == 0:
            break
        p = rng.randrange(n)
        kind = i % 6
        b = bytearray(seed)
        if kind == 0:
            bit = rng.randrange(8)
            b[p] ^= 1 << bit
            out.append(("flip%d.%d" % (p, bit), bytes(b)))
        elif kind == 1:
            length = 1 + rng.randrange(min(16, n - p))
            del b[p:p + length]
            out.append(("drop%d+%d" % (p, length), bytes(b)))
        elif kind == 2:
            length = 1 + rng.randrange(min(16, n - p))
            b[p:p] = seed[p:p + length]
            out.append(("dup%d+%d" % (p, length), bytes(b)))
        elif kind == 3:
            b[p:p + 4] = b"\xff" * len(b[p:p + 4])
            out.append(("ff%d" % p, bytes(b)))
        elif kind == 4:
            b[p] = 0
            out.append(("zero%d" % p, bytes(b)))
        else:
            # A run of the file moved elsewhere (reordered records).
            length = 1 + rng.randrange(min(32, n - p))
            piece = bytes(b[p:p + length])
            del b[p:p + length]
            q = rng.randrange(len(b) + 1)
            b[q:q] = piece
            out.append(("move%d+%d.%d" % (p, length, q), bytes(b)))
    return out


def make(reader, count):
    folder = os.path.join(ROOT, reader)
    names = sorted(os.listdir(folder))
    seeds = [n for n in names if n.startswith("seed-")]
    if not seeds:
        print("%s: no seed-* files" % reader, file=sys.stderr)
        return 1
    for n in names:
        if not n.startswith("seed-"):
            os.remove(os.path.join(folder, n))
    made = 0
    for s in seeds:
        data = open(os.path.join(folder, s), "rb").read()
        key = hashlib.sha256((reader + "/" + s).encode() + data).digest()
        rng = random.Random(key)
        stem = s[len("seed-"):].replace(".", "_")
        for how, b in damaged(data, rng, count):
            with open(os.path.join(folder, "%s.%s" % (stem, how)), "wb") as f:
                f.write(b)
            made += 1
    print("%s: %d seeds, %d damaged copies" % (reader, len(seeds), made))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=18, help="random damaged copies per seed")
    ap.add_argument("readers", nargs="*")
    args = ap.parse_args()
    readers = args.readers or sorted(d for d in os.listdir(ROOT) if os.path.isdir(os.path.join(ROOT, d)))
    return max([make(r, args.count) for r in readers] or [0])


if __name__ == "__main__":
    sys.exit(main())
