#!/usr/bin/env python3
"""Writes random.bin, the input of the README's examples: 1,000,000 bytes, the
low byte of each output of splitmix64 seeded with 5, as the test suite makes
it (tests/support/test_data.h, random_bytes). LENGTH and SEED make the other
seeded inputs the same way.

Usage: make-random-bin.py [OUTPUT [LENGTH SEED]]
       (default: random.bin here, 1000000 bytes, seed 5; - for stdout)
"""
import sys

LENGTH = 1_000_000
SEED = 5
MASK = (1 << 64) - 1


def random_bytes(length, seed):
    out = bytearray(length)
    state = seed
    for i in range(length):
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        out[i] = (z ^ (z >> 31)) & 0xFF
    return bytes(out)


def main(argv):
    if len(argv) not in (1, 2, 4) or (len(argv) == 4 and not all(a.isdigit() for a in argv[2:])):
        sys.stderr.write(__doc__)
        return 2
    path = argv[1] if len(argv) >= 2 else "random.bin"
    length, seed = (int(argv[2]), int(argv[3])) if len(argv) == 4 else (LENGTH, SEED)
    data = random_bytes(length, seed)
    if path == "-":
        sys.stdout.buffer.write(data)
    else:
        with open(path, "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
