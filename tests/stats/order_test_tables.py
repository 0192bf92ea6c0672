#!/usr/bin/env python3
"""Computes the expected p-values that order_tests_test.cpp holds as literals,
independently of the program: exact rational chi-squares from the count
tables, the GF(2) rank law in exact integers from a row-by-row chain, tails
from mpmath at 40 digits.

Not run by the tests; run it by hand (apt-get install python3-mpmath) and
paste its output when a case changes. The tables are built here the way the
test builds them: from seeded bytes (the splitmix64 stream of
tests/support/test_data.h), or from a closed formula.
"""
from fractions import Fraction as F
from math import ceil, isqrt

from mpmath import mp, mpf, exp, expm1, gammainc, log, log1p

from p_value_tables import splitmix_bytes

mp.dps = 40

POSITION_PERIOD = 8
PAIR_CELLS = 65536
GAP_CELLS = 65
GAP_P = F(16, 256)
RANK_BYTES = 4 * 1024 * 1024 // 8
# Deficits above this have probability below 2^-1600, far below any tail a
# double can hold; the chain drops them, which leaves those below exact (a
# deficit never shrinks as rows are added).
MAX_DEFICIT = 40


def real(q):
    return mpf(q.numerator) / q.denominator


def chi_equal(counts):
    n = sum(counts)
    e = F(n, len(counts))
    return sum((c - e) ** 2 for c in counts) / e


def two_sided(chi, degrees):
    a = mpf(degrees) / 2
    x = real(chi) / 2
    lower = gammainc(a, 0, x, regularized=True)
    upper = gammainc(a, x, mp.inf, regularized=True)
    return min(mpf(1), 2 * min(lower, upper))


# --- positions -------------------------------------------------------------

def positions_of(data):
    table = [[0] * 256 for _ in range(POSITION_PERIOD)]
    for i, b in enumerate(data):
        table[i % POSITION_PERIOD][b] += 1
    return table


def position_row(table, period):
    """(chi-square of the worst residue, Sidak p) for one period."""
    worst = None
    for r in range(period):
        counts = [sum(table[k][v] for k in range(r, POSITION_PERIOD, period))
                  for v in range(256)]
        chi = chi_equal(counts)
        p = two_sided(chi, 255)
        if worst is None or p < worst[1]:
            worst = (chi, p)
    chi, p = worst
    return real(chi), -expm1(period * log1p(-p))


# --- pairs -----------------------------------------------------------------

def pairs_of(data):
    cells = [0] * PAIR_CELLS
    for i in range(0, len(data) - 1, 2):
        cells[data[i] | data[i + 1] << 8] += 1
    return cells


def pair_row(cells):
    chi = chi_equal(cells)
    return real(chi), two_sided(chi, PAIR_CELLS - 1)


# --- gaps ------------------------------------------------------------------

def gaps_of(data):
    cells = [0] * GAP_CELLS
    last = None
    for i, b in enumerate(data):
        if b < 16:
            if last is not None:
                cells[min(i - last - 1, GAP_CELLS - 1)] += 1
            last = i
    return cells


def gap_shares():
    q = 1 - GAP_P
    return [GAP_P * q ** k for k in range(GAP_CELLS - 1)] + [q ** (GAP_CELLS - 1)]


def gap_row(cells):
    n = sum(cells)
    chi = sum((c - n * s) ** 2 / (n * s) for c, s in zip(cells, gap_shares()))
    return real(chi), gammainc(mpf(GAP_CELLS - 1) / 2, real(chi) / 2, mp.inf, regularized=True)


# --- ranks -----------------------------------------------------------------

def gf2_rank(rows):
    basis = {}
    for row in rows:
        while row:
            top = row.bit_length() - 1
            if top not in basis:
                basis[top] = row
                break
            row ^= basis[top]
    return len(basis)


def deficiencies(data, size, cap):
    row_bytes = size // 8
    matrix_bytes = size * row_bytes
    count = min(cap, len(data) // matrix_bytes)
    out = []
    for m in range(count):
        block = data[m * matrix_bytes:(m + 1) * matrix_bytes]
        rows = [int.from_bytes(block[i * row_bytes:(i + 1) * row_bytes], "big")
                for i in range(size)]
        out.append(size - gf2_rank(rows))
    return out


def deficiency_law(n):
    """P(deficiency k) for k <= MAX_DEFICIT, exact, as integer numerators
    over 2^(n^2): rows are added one at a time, and a new random row raises
    a rank r by one unless it falls in the span of the rows before it (2^r
    of the 2^n rows). After `rows` rows the numerators are over 2^(n rows)."""
    numerators = {0: 1}  # rank -> numerator
    for rows in range(n):
        following = {}
        for r, c in numerators.items():
            following[r] = following.get(r, 0) + (c << r)
            following[r + 1] = following.get(r + 1, 0) + (c << n) - (c << r)
        numerators = {r: c for r, c in following.items() if rows + 1 - r <= MAX_DEFICIT}
    return [numerators.get(n - k, 0) for k in range(MAX_DEFICIT + 1)], n * n


def over_power_of_two(numerator, exponent):
    """numerator / 2^exponent at the working precision (the numerator cut to
    its leading 256 bits first: far more than the precision keeps)."""
    cut = max(0, numerator.bit_length() - 256)
    return mp.ldexp(mpf(numerator >> cut), cut - exponent)


def sum_tail(law, matrices, observed):
    """P(sum of `matrices` deficiencies >= observed), at 60 digits; sums below
    1e-400 are dropped as the convolution goes (their total mass bounds the
    error, far below any double)."""
    numerators, exponent = law
    with mp.workdps(60):
        one = [over_power_of_two(c, exponent) for c in numerators]
        dist = [mpf(1)]
        floor = mpf(10) ** -400
        for _ in range(matrices):
            nxt = [mpf(0)] * (len(dist) + len(one) - 1)
            for i, a in enumerate(dist):
                for k, b in enumerate(one):
                    nxt[i + k] += a * b
            while len(nxt) > 1 and nxt[-1] < floor:
                nxt.pop()
            dist = nxt
        return +sum(dist[observed:])


def rank_rows(data, laws):
    rows = []
    for size, cap in ((128, 64), (1024, 4)):
        d = deficiencies(data[:RANK_BYTES], size, cap)
        law, mean = laws[size]
        if not d:
            rows.append(("rank-%d" % size, 0, None, None))
            continue
        rows.append(("rank-%d" % size, len(d), sum(d), sum_tail(law, len(d), sum(d))))
    return rows


# --- birthday --------------------------------------------------------------

def poisson_tail(mu, k):
    """P(X >= k), X ~ Poisson(mu), by direct summation."""
    mu = mpf(mu)
    if k == 0:
        return mpf(1)
    if k <= mu:
        term = exp(-mu)
        below = mpf(0)
        for j in range(k):
            below += term
            term *= mu / (j + 1)
        return 1 - below
    term = exp(-mu + k * log(mu) - mp.loggamma(k + 1))
    total = mpf(0)
    j = k
    while term > total * mpf(10) ** -45:
        total += term
        j += 1
        term *= mu / j
    return total


# --- output ----------------------------------------------------------------

def lit(x):
    return mp.nstr(x, 17, min_fixed=-1, max_fixed=1) if x != 0 else "0.0"


def show_scanned(label, data, laws):
    print("//", label)
    table = positions_of(data)
    for period in (2, 4, 8):
        chi, p = position_row(table, period)
        print('{"positions-%d", %s, %s},' % (period, lit(chi), lit(p)))
    cells = pairs_of(data)
    chi, p = pair_row(cells)
    print('{"pairs", %s, %s},  // %d pairs' % (lit(chi), lit(p), sum(cells)))
    cells = gaps_of(data)
    chi, p = gap_row(cells)
    print('{"gap", %s, %s},  // %d gaps' % (lit(chi), lit(p), sum(cells)))
    for name, matrices, total, p in rank_rows(data, laws):
        if matrices:
            print('{"%s", %d, %s},  // %d matrices, expected %s'
                  % (name, total, lit(p), matrices, lit(matrices * laws[int(name[5:])][1])))


def main():
    laws = {}
    for n in (128, 1024):
        law = deficiency_law(n)
        numerators, exponent = law
        missing = (1 << exponent) - sum(numerators)  # the deficits dropped
        assert 0 < missing < 1 << (exponent - 1500)
        mean = F(sum(k * c for k, c in enumerate(numerators)), 1 << exponent)
        laws[n] = (law, over_power_of_two(mean.numerator, mean.denominator.bit_length() - 1))
        print("// n = %d: P(deficiency 0, 1, 2) = %s; mean %s"
              % (n, ", ".join(lit(over_power_of_two(c, exponent)) for c in numerators[:3]),
                 lit(laws[n][1])))

    show_scanned("1 MiB, seed 21", splitmix_bytes(1 << 20, 21), laws)

    leaning = bytearray(splitmix_bytes(1 << 20, 22))
    for i in range(5, len(leaning), 8 * 512):
        leaning[i] = 0x42  # one value too many at offsets 5 mod 8
    for m in range(64):  # row 127 of every 128-bit matrix a copy of row 126
        base = m * 2048
        leaning[base + 127 * 16:base + 128 * 16] = leaning[base + 126 * 16:base + 127 * 16]
    for m in range(4):  # row 1023 of every 1024-bit matrix the sum of rows 0 and 1
        base = m * 131072
        for j in range(128):
            leaning[base + 1023 * 128 + j] = leaning[base + j] ^ leaning[base + 128 + j]
    show_scanned("1 MiB, seed 22, leaning", bytes(leaning), laws)

    short = splitmix_bytes(10 * 2048 + 100, 23)
    print("// ten 128-bit matrices, seed 23")
    for name, matrices, total, p in rank_rows(short, laws):
        if matrices:
            print('{"%s", %d, %s},' % (name, total, lit(p)))

    print("// large totals")
    pattern = splitmix_bytes(POSITION_PERIOD * 256, 31)
    for spread in (6000000, 20000000):  # too even, too uneven
        table = [[(1 << 50) + spread * (pattern[k * 256 + v] % 11 - 5) for v in range(256)]
                 for k in range(POSITION_PERIOD)]
        for period in (2, 4, 8):
            chi, p = position_row(table, period)
            print('{"positions-%d, spread %d", %s, %s},' % (period, spread, lit(chi), lit(p)))
    for spread in (334000, 320000):
        cells = [(1 << 40) + spread * (((c * 37) % 11) - 5) for c in range(PAIR_CELLS)]
        chi, p = pair_row(cells)
        print('{"pairs, spread %d", %s, %s},' % (spread, lit(chi), lit(p)))
    expected = [int((1 << 40) * s) for s in gap_shares()]
    print("// 2^40 gaps expected, rounded down:", ", ".join(map(str, expected)))
    for scale in (1, 3):  # the counts about scale / 2 standard deviations off
        cells = [e + scale * (((k * 7) % 5) - 2) * (isqrt(e) // 2)
                 for k, e in enumerate(expected)]
        chi, p = gap_row(cells)
        print('{"gap, scale %d", %s, %s},' % (scale, lit(chi), lit(p)))

    print("// birthday: blocks, duplicates, p")
    for blocks, dups in ((16, 0), (16, 64), (16, 90), (1024, 4000), (1024, 4300),
                         (1024, 5400), (100000, 402000)):
        print("{%d, %d, %s}," % (blocks, dups, lit(poisson_tail(4 * blocks, dups))))

    print("// fewest gaps judged:", ceil(5 / (GAP_P * (1 - GAP_P) ** (GAP_CELLS - 2))))


if __name__ == "__main__":
    main()
