"""The -j output of the built program on real inputs: every line parses as
strict JSON, validates against the schema, carries exact totals recomputed
here from the input bytes, and the same figures as the text and CSV reports
of the same input (each JSON number printed with the text's format gives the
text's digits); with -e also the same tests, verdict and exit status. The
segment lines of -s validate too, run through the input in order and each
hold the statistics of its segment alone; -p gives a valid line per report.

Usage: json_output_test.py SCHEMA COMMAND...   (COMMAND runs rngscan, an
emulator and its options first when the program is cross-compiled)

Run by Debian's python3 with Debian's python3-jsonschema.
"""

import json
import os
import random
import re
import subprocess
import sys
import tempfile

import jsonschema

NOT_MAPPED = b"File was not mapped.\n"
RADIUS_SQUARED = (2**24 - 1) ** 2


def one_bit_biased(data, excess):
    """`data` with bit 0 set in just enough more bytes that ones - zeros of
    that bit is `excess`: about 4.3 standard deviations over a mebibyte."""
    data = bytearray(data)
    surplus = 2 * sum(b & 1 for b in data) - len(data)
    for i in range(len(data)):
        if surplus >= excess:
            break
        if not data[i] & 1:
            data[i] |= 1
            surplus += 2
    return bytes(data)


def inputs():
    ascending = bytes(range(256))
    mebibyte = random.Random(20261225).randbytes(1 << 20)
    return {
        "random": random.Random(20261224).randbytes(100000),
        "random mebibyte": mebibyte,  # -e: PASS
        "bit 0 biased": one_bit_biased(mebibyte, 4400),  # -e: SUSPECT
        "ascending": ascending,
        "counter": ascending * 16,
        "hello": b"Hello, world\n",
        "six": bytes([0, 0, 0, 255, 255, 255]),
        "empty": b"",
        "one byte": b"a",
        "five bytes": b"abcde",
        "zeros": bytes(4096),
        "text": b"The quick brown fox jumps over the lazy dog.\n" * 40,
    }


def strict_load(line):
    """json.loads that refuses NaN, Infinity and repeated names."""

    def no_constant(name):
        raise ValueError("not JSON: " + name)

    def unique(pairs):
        names = [name for name, _ in pairs]
        if len(names) != len(set(names)):
            raise ValueError("repeated name in " + repr(names))
        return dict(pairs)

    return json.loads(line, parse_constant=no_constant, object_pairs_hook=unique)


def expected_totals(data, bit_mode):
    """The exact totals from the bytes, sample by sample."""
    points = len(data) // 6
    inside = 0
    for p in range(points):
        g = data[6 * p : 6 * p + 6]
        x = int.from_bytes(g[0:3], "big")
        y = int.from_bytes(g[3:6], "big")
        inside += x * x + y * y <= RADIUS_SQUARED
    if bit_mode:
        # Bit k of byte i is sample 8i + k, as in a little-endian integer.
        bits = int.from_bytes(data, "little")
        n = 8 * len(data)
        ones = bits.bit_count()
        products = (bits & (bits >> 1)).bit_count()
        if n:
            products += (bits >> (n - 1)) & bits & 1
        totals = (n, ones, ones, products)
        histogram = [n - ones, ones]
    else:
        products = sum(a * b for a, b in zip(data, data[1:]))
        if data:
            products += data[-1] * data[0]
        totals = (len(data), sum(data), sum(b * b for b in data), products)
        histogram = [data.count(v) for v in range(256)]
    names = ("samples", "sum", "sum_squares", "sum_products")
    result = {name: str(value) for name, value in zip(names, totals)}
    result["monte_carlo_points"] = str(points)
    result["monte_carlo_inside"] = str(inside)
    return result, [str(c) for c in histogram]


def text_figures(text):
    """The figures of the text report, as printed."""
    patterns = {
        "entropy": r"Entropy = (\S+) bits per",
        "samples": r"of this (\d+) (?:byte|bit) file",
        "compression_percent": r"file by (-?\d+) percent\.",
        "chi_square": r"Chi square distribution for \d+ samples is (\S+), and",
        "chi_square_probability": r"would exceed this value (.+) percent of the times\.",
        "mean": r"Arithmetic mean value of data \w+ is (\S+) \(",
        "monte_carlo_pi": r"Monte Carlo value for Pi is (\S+) \(",
        "monte_carlo_error_percent": r"\(error (\S+) percent\)",
        "serial_correlation": r"Serial correlation coefficient is (undefined|\S+)",
    }
    return {name: re.search(p, text).group(1) for name, p in patterns.items()}


def shown(value, form, undefined):
    return undefined if value is None else form % value


def probability_shown(p):
    if p is None or p > 0.9999:  # the text's bound for the NaN of an empty input
        return "more than than 99.99"
    if not p >= 0.0001:
        return "less than 0.01"
    return "%1.2f" % (p * 100.0)


def check_against_text(doc, text, csv):
    s = doc["statistics"]
    t = text_figures(text)
    assert t["samples"] == doc["totals"]["samples"], (t, doc)
    # Where the JSON has null, the text shows what a NaN prints as.
    expected = {
        "entropy": shown(s["entropy"], "%f", "-nan"),
        "compression_percent": shown(s["compression_percent"], "%d", "0"),
        "chi_square": shown(s["chi_square"], "%1.2f", "-nan"),
        "chi_square_probability": probability_shown(s["chi_square_probability"]),
        "mean": shown(s["mean"], "%1.4f", "-nan"),
        "monte_carlo_pi": shown(s["monte_carlo_pi"], "%1.9f", "-nan"),
        "monte_carlo_error_percent": shown(s["monte_carlo_error_percent"], "%1.2f", "nan"),
        "serial_correlation": shown(s["serial_correlation"], "%1.6f", "undefined"),
    }
    for name, value in expected.items():
        assert t[name] == value, (name, t[name], value)
    record = csv.splitlines()[1]
    fields = [
        doc["totals"]["samples"],
        shown(s["entropy"], "%f", "-nan"),
        shown(s["chi_square"], "%f", "-nan"),
        shown(s["mean"], "%f", "-nan"),
        shown(s["monte_carlo_pi"], "%f", "-nan"),
        shown(s["serial_correlation"], "%f", "-100000.000000"),
    ]
    assert record == "1," + ",".join(fields), (record, fields)


def check_histogram(doc, text, csv):
    counts = doc["histogram"]
    rows = [line.split(",") for line in csv.splitlines() if line.startswith("3,")]
    assert [c for _, _, c, _ in rows] == counts, (rows, counts)
    lines = re.findall(r"^ *(\d+) .* (\d+)   \S+$", text.split("\nTotal:")[0], re.M)
    assert {int(v): c for v, c in lines} == {v: c for v, c in enumerate(counts) if c != "0"}


def check_evaluation(doc, text, csv):
    """The -e members against the text section's verdict line and the CSV
    records 7 (one per test) and 8 (the verdict)."""
    records = [line.split(",") for line in csv.splitlines()]
    tests = [r[1:] for r in records if r[0] == "7"]
    assert len(tests) == len(doc["tests"]), (tests, doc["tests"])
    for test, record in zip(doc["tests"], tests):
        judged = test["result"] != "not_judged"
        assert record == [
            test["name"],
            shown(test["statistic"], "%f", ""),
            shown(test["expected"], "%f", ""),
            test["score_kind"],
            shown(test["score"], "%f", ""),
            shown(test["p_value"], "%e", ""),
            test["result"] if judged else test["reason"],
            test["tail"],
        ], (record, test)
    (verdict,) = [r[1:] for r in records if r[0] == "8"]
    m, levels = doc["min_entropy"], doc["levels"]
    assert verdict == [
        doc["verdict"],
        str(levels["judged_tests"]),
        shown(levels["fail_below"], "%e", ""),
        shown(levels["suspect_below"], "%e", ""),
        shown(m["bits_per_sample"], "%f", ""),
        shown(m["most_common_value"], "%d", ""),
        shown(m["most_common_share"], "%f", ""),
        shown(m["upper_bound"], "%f", ""),
        ";".join(doc["flagged_tests"]),
    ], (verdict, doc)
    flagged = [t["name"] for t in doc["tests"] if t["result"] in ("fail", "suspect")]
    assert doc["flagged_tests"] == flagged, doc
    named = ", ".join(flagged) + "; " if flagged else ""
    assert text.splitlines()[-1].startswith("Verdict: %s (%s" % (doc["verdict"], named)), text


def run(command, options, path, stdin_path):
    with open(stdin_path, "rb") as stdin:
        r = subprocess.run(command + options + path, stdin=stdin, capture_output=True)
    # -e exits with the verdict's status; 2 is an error in every form.
    assert r.returncode == 0 or ("-e" in options and r.returncode in (1, 3, 4)), (options, r)
    return r


def json_lines(stdout):
    """The lines of a -j run, each one whole."""
    text = stdout.decode("utf-8")
    assert text.endswith("\n"), text
    return text.splitlines()


def check_segment_map(command, validator, name, data, file, scratch):
    """-j -s: a segment line per segment, in input order, then the report
    line of -j alone; each segment line with the statistics that -j gives the
    segment saved as a file. Returns the number of lines checked."""
    checked = 0
    for size in (64, 1000, 4096):
        for mode in ([], ["-b"]):
            plain = run(command, ["-j"] + mode, [file], os.devnull)
            for path, stdin_path in (([file], os.devnull), ([], file)):
                where = (name, size, mode, "named" if path else "stdin")
                r = run(command, ["-j", "-s", str(size)] + mode, path, stdin_path)
                lines = json_lines(r.stdout)
                docs = [strict_load(line) for line in lines]
                for doc in docs:
                    validator.validate(doc)
                *segments, report = docs
                assert all("segment" in d and "input" not in d for d in segments), where
                assert "segment" not in report, where
                if path:
                    assert lines[-1] + "\n" == plain.stdout.decode("utf-8"), where
                assert report["input"]["bytes"] == str(len(data)), where
                offsets = [int(d["segment"]["offset"]) for d in segments]
                lengths = [int(d["segment"]["length"]) for d in segments]
                assert offsets == list(range(0, len(data), size)), (where, offsets)
                assert all(n == size for n in lengths[:-1]), (where, lengths)
                assert 0 < (lengths[-1] if lengths else 1) <= size, (where, lengths)
                assert sum(lengths) == len(data), (where, lengths)
                assert all(d["mode"] == report["mode"] for d in segments), where
                checked += len(docs)
            # The first two, a middle one and the last, alone.
            n = len(segments)
            for k in sorted({0, 1, n // 2, n - 1} & set(range(n))):
                segment = os.path.join(scratch, "segment")
                with open(segment, "wb") as f:
                    f.write(data[offsets[k] : offsets[k] + lengths[k]])
                alone = strict_load(run(command, ["-j"] + mode, [segment], os.devnull).stdout)
                for member in ("statistics", "undefined"):
                    assert segments[k][member] == alone[member], (where, k, member)
    return checked


def check_doublings(command, validator, scratch):
    """-j -p: a valid report line at 1 MiB, at 2 MiB and at the end."""
    data = random.Random(20261226).randbytes(5 << 19)
    file = os.path.join(scratch, "doublings")
    with open(file, "wb") as f:
        f.write(data)
    r = run(command, ["-j", "-p"], [file], os.devnull)
    docs = [strict_load(line) for line in json_lines(r.stdout)]
    for doc in docs:
        validator.validate(doc)
    assert [d["input"]["bytes"] for d in docs] == ["1048576", "2097152", str(len(data))], docs
    return len(docs)


def main():
    schema_path, command = sys.argv[1], sys.argv[2:]
    with open(schema_path) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    checked = 0
    verdicts = set()
    option_sets = ([], ["-b"], ["-c"], ["-b", "-c"], ["-e"], ["-b", "-e"], ["-c", "-e"])
    with tempfile.TemporaryDirectory() as scratch:
        for name, data in inputs().items():
            file = os.path.join(scratch, name.replace(" ", "-"))
            with open(file, "wb") as f:
                f.write(data)
            totals_of_mode = {bit_mode: expected_totals(data, bit_mode) for bit_mode in (0, 1)}
            for options in option_sets:
                bit_mode = "-b" in options
                totals, histogram = totals_of_mode[bit_mode]
                for path, stdin_path in (([file], os.devnull), ([], file)):
                    where = (name, options, "named" if path else "stdin")
                    r = run(command, ["-j"] + options, path, stdin_path)
                    text = run(command, options, path, stdin_path)
                    csv = run(command, ["-t"] + options, path, stdin_path)
                    assert r.stderr == text.stderr, where
                    assert r.returncode == text.returncode == csv.returncode, where
                    line = r.stdout.decode("utf-8")
                    assert line.endswith("\n") and line.count("\n") == 1, where
                    doc = strict_load(line)
                    validator.validate(doc)
                    assert doc["input"] == {
                        "name": file if path else None,
                        "bytes": str(len(data)),
                    }, where
                    assert doc["mode"] == ("bit" if bit_mode else "byte"), where
                    assert doc["totals"] == totals, (where, doc["totals"], totals)
                    assert ("histogram" in doc) == ("-c" in options), where
                    assert ("verdict" in doc) == ("-e" in options), where
                    check_against_text(doc, text.stdout.decode(), csv.stdout.decode())
                    if "-c" in options:
                        assert doc["histogram"] == histogram, where
                        check_histogram(doc, text.stdout.decode(), csv.stdout.decode())
                    if "-e" in options:
                        check_evaluation(doc, text.stdout.decode(), csv.stdout.decode())
                        verdicts.add(doc["verdict"])
                    checked += 1

            if name in ("random", "zeros", "text", "counter", "five bytes", "empty"):
                checked += check_segment_map(command, validator, name, data, file, scratch)
        checked += check_doublings(command, validator, scratch)

        # A file name of every awkward kind: quotes, backslashes, control
        # characters, DEL, well-formed UTF-8 and bytes that are not.
        odd = os.path.join(
            os.fsencode(scratch),
            b'q"b\\s t\tn\nc\x01\x1fd\x7f e\xc3\xa9 \xf0\x9f\x98\x80 ff\xff ov\xc0\xaf '
            b"sur\xed\xa0\x80 cut\xe2\x82",
        )
        with open(odd, "wb") as f:
            f.write(b"abc")
        r = subprocess.run(command + ["-j", odd], stdin=subprocess.DEVNULL, capture_output=True)
        assert r.returncode == 0, r
        doc = strict_load(r.stdout.decode("utf-8"))
        validator.validate(doc)
        assert doc["input"]["name"] == odd.decode("utf-8", "replace"), doc["input"]["name"]
        checked += 1
    # The inputs reach every verdict, so every form of the -e members is checked.
    assert verdicts == {"PASS", "SUSPECT", "FAIL", "TOO LITTLE DATA"}, verdicts
    print("%d -j lines parsed, validated and matched the text and CSV reports" % checked)


if __name__ == "__main__":
    main()
