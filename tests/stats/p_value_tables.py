#!/usr/bin/env python3
"""Computes the expected scores and p-values that randomness_tests_test.cpp
and p_values_test.cpp hold as literals, independently of the program: exact
rational statistics from the integer totals, tails from mpmath at 40 digits.

Not run by the tests (they need nothing beyond GoogleTest); run it by hand
(apt-get install python3-mpmath) and paste its output when a case changes.
"""
from fractions import Fraction as F
from math import isqrt

from mpmath import mp, mpf, erfc, gammainc, sqrt, log

mp.dps = 40

R2 = ((1 << 24) - 1) ** 2
LATTICE_INSIDE = 221069920168561  # recomputed by lattice_inside() below
INSIDE = F(LATTICE_INSIDE, 1 << 48)


def lattice_inside():
    return sum(isqrt(R2 - x * x) + 1 for x in range(1 << 24))


def splitmix_bytes(length, seed):
    out = bytearray(length)
    state = seed
    mask = (1 << 64) - 1
    for i in range(length):
        state = (state + 0x9E3779B97F4A7C15) & mask
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
        out[i] = (z ^ (z >> 31)) & 0xFF
    return bytes(out)


def totals_of_bytes(data, bit_mode):
    """counts, n, circular sum of products, Monte Carlo points and inside."""
    if bit_mode:
        samples = [(b >> k) & 1 for b in data for k in range(8)]
    else:
        samples = list(data)
    n = len(samples)
    values = 2 if bit_mode else 256
    counts = [0] * values
    for s in samples:
        counts[s] += 1
    sp = sum(samples[i] * samples[(i + 1) % n] for i in range(n))
    points = len(data) // 6
    inside = 0
    for p in range(points):
        g = data[6 * p:6 * p + 6]
        x = (g[0] << 16) | (g[1] << 8) | g[2]
        y = (g[3] << 16) | (g[4] << 8) | g[5]
        inside += x * x + y * y <= R2
    return counts, n, sp, points, inside


def real(q):
    """A fraction at the working precision."""
    return mpf(q.numerator) / q.denominator


def normal_p(z):
    return erfc(abs(z) / sqrt(2))


def outcomes(counts, n, sp, points, inside, bit_mode):
    """(name, z or chi-square, p) per test, and (bits, bound) of the min-entropy."""
    values = len(counts)
    s = sum(v * c for v, c in enumerate(counts))
    ss = sum(v * v * c for v, c in enumerate(counts))
    expected = F(n, values)
    chi = sum((c - expected) ** 2 for c in counts) / expected
    if bit_mode:
        d = abs(counts[1] - counts[0])
        lower = gammainc(mpf(1) / 2, 0, mpf((d + 1) ** 2) / (2 * n), regularized=True)
        upper = gammainc(mpf(1) / 2, real(chi) / 2, mp.inf, regularized=True)
    else:
        lower = gammainc(mpf(255) / 2, 0, real(chi) / 2, regularized=True)
        upper = gammainc(mpf(255) / 2, real(chi) / 2, mp.inf, regularized=True)
    rows = [("chi-square", real(chi), min(1, 2 * min(lower, upper)))]

    z = mpf(2 * s - (values - 1) * n) / sqrt(mpf(n) * (values * values - 1) / 3)
    rows.append(("mean", z, normal_p(z)))

    z = real(inside - points * INSIDE) / sqrt(real(points * INSIDE * (1 - INSIDE)))
    rows.append(("monte-carlo", z, normal_p(z)))

    r = F(n * sp - s * s, n * ss - s * s)
    m = F(s, n)
    s2 = sum(c * (v - m) ** 2 for v, c in enumerate(counts))
    s4 = sum(c * (v - m) ** 4 for v, c in enumerate(counts))
    b = s4 / (s2 * s2)
    var = (1 - b) / (n - 1) + (1 - 2 * b) / ((n - 1) * (n - 2)) - F(1, (n - 1) ** 2)
    z = real(r + F(1, n - 1)) / sqrt(real(var))
    rows.append(("serial-correlation", z, normal_p(z)))

    if not bit_mode:
        for bit in range(8):
            ones = sum(c for v, c in enumerate(counts) if (v >> bit) & 1)
            z = mpf(2 * ones - n) / sqrt(n)
            rows.append(("bit-%d" % bit, z, normal_p(z)))

    share = mpf(max(counts)) / n
    bound = min(1, share + mpf("2.576") * sqrt(share * (1 - share) / (n - 1)))
    return rows, (-log(bound, 2), bound)


def synthetic(bit_mode, base, spread, product_offset, points, mc_sd):
    """Totals chosen, not scanned: counts base + spread * pattern(v), the
    product sum offset from its value at zero correlation, the inside count
    mc_sd standard deviations from its expectation."""
    if bit_mode:
        counts = [base - spread, base + spread]
    else:
        counts = [base + spread * (((v * 37) % 11) - 5) for v in range(256)]
    n = sum(counts)
    s = sum(v * c for v, c in enumerate(counts))
    sp = s * s // n + product_offset
    sd = sqrt(real(points * INSIDE * (1 - INSIDE)))
    inside = int(mp.nint(real(points * INSIDE) + mc_sd * sd))
    return counts, n, sp, points, inside


def show(label, rows, entropy):
    print("//", label)
    print("{{" + ", ".join(mp.nstr(z, 17) for _, z, _ in rows) + "},")
    print(" {" + ", ".join(mp.nstr(p, 17) for _, _, p in rows) + "},")
    print(" %s, %s}," % (mp.nstr(entropy[0], 17), mp.nstr(entropy[1], 17)))


def main():
    text = (b"The quick brown fox jumps over the lazy dog. " * 800)[:36000]
    leaning = bytearray(splitmix_bytes(100000, 11))
    for i in range(0, len(leaning), 45):
        leaning[i] |= 1
    scanned = [
        ("random 1 MiB, seed 7", splitmix_bytes(1 << 20, 7), False),
        ("random 1 MiB, seed 7, bits", splitmix_bytes(1 << 20, 7), True),
        ("100000 random bytes, seed 11, bit 0 set in every 45th", bytes(leaning), False),
        ("text", text, False),
        ("2000 random bytes, seed 5, bits", splitmix_bytes(2000, 5), True),
    ]
    for label, data, bit_mode in scanned:
        counts, n, sp, points, inside = totals_of_bytes(data, bit_mode)
        rows, entropy = outcomes(counts, n, sp, points, inside, bit_mode)
        show(label, rows, entropy)
    cases = [
        (False, 1 << 32, 17378, 40000000000, 1 << 37, 3.0),  # counts too even (chi-square ~180)
        (False, 1 << 32, 12000, -90000000000, 1 << 37, -6.5),
        (False, 1 << 32, 40000, 3000000000, 1 << 37, 0.4),  # chi-square ~1000: p below 1e-80
        (True, 1 << 42, 0, 2200000, 1 << 37, 1.0),  # equal counts
        (True, 1 << 42, 13000000, -1000000, 1 << 37, -2.0),
    ]
    for case in cases:
        counts, n, sp, points, inside = synthetic(*case)
        rows, entropy = outcomes(counts, n, sp, points, inside, case[0])
        print("// synthetic", case, "sum_products", sp, "inside", inside)
        show("", rows, entropy)


if __name__ == "__main__":
    main()
