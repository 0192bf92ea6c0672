"""rngscan_dask on a LocalCluster of four worker processes on the loopback
interface: the report of a file scanned in parts, by path and by URL, is
byte for byte the one-pass report of the same options (with its -e status),
also when a worker dies in the middle of a task; merge_states refuses
exactly the sets of states that rngscan --merge refuses.

Usage: dask_scan_test.py RNGSCAN

Exits with 77 (skipped) where python3-distributed is not installed.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../python"))

SKIPPED = 77
try:
    import dask
    import distributed
    import fsspec
except ImportError as missing:
    print(f"skipped: {missing.name} is not installed (apt-get install python3-distributed)")
    sys.exit(SKIPPED)

import rngscan_dask  # noqa: E402

RNGSCAN = None  # the program under test, from the command line
WORKERS = 4
THREADS_PER_WORKER = 2
# Parts and blocks that start at offsets that are not multiples of the
# Monte Carlo group (6 bytes) nor of a byte's 8 bits.
PART_SIZE = 150_001


def one_pass(options, path=None, data=None):
    """rngscan's report and status in one run over the file, or over `data`
    on standard input."""
    command = [RNGSCAN, *options] + ([path] if path else [])
    done = subprocess.run(command, input=data, capture_output=True)
    return done.stdout.decode(), done.returncode


class DaskScan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp(prefix="rngscan-dask-")
        randomness = random.Random(20270102)
        cls.inputs = {
            "random": randomness.randbytes(1_000_003),  # -e: PASS
            "text": b"Not random at all, a sentence said over and over.\n" * 20_000,  # FAIL
            "two parts": randomness.randbytes(PART_SIZE + 7),
            "empty": b"",  # TOO LITTLE DATA
        }
        cls.paths = {}
        for name, data in cls.inputs.items():
            cls.paths[name] = os.path.join(cls.directory, name + ".bin")
            with open(cls.paths[name], "wb") as out:
                out.write(data)
        # The workers' own logs (a worker lost, a task retried) are noise here.
        cls.cluster = distributed.LocalCluster(
            n_workers=WORKERS,
            threads_per_worker=THREADS_PER_WORKER,
            processes=True,
            host="127.0.0.1",
            dashboard_address=None,
            silence_logs=50,
        )
        cls.client = distributed.Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        shutil.rmtree(cls.directory)

    def assertSameReport(self, report, expected):
        text, status = expected
        self.assertEqual(report, text)
        self.assertEqual(report.status, status)

    def test_by_path_the_report_is_the_one_pass_report(self):
        cases = [
            ("random", ()),
            ("random", ("-t",)),
            ("random", ("-j",)),
            ("random", ("-c",)),
            ("random", ("-e",)),
            ("random", ("-j", "-e")),
            ("random", ("-b",)),
            ("random", ("-bce",)),
            ("text", ("-e",)),
            ("two parts", ("-t", "-e")),
            ("empty", ("-e",)),
            ("empty", ("-b", "-j")),
        ]
        for name, options in cases:
            with self.subTest(input=name, options=options):
                report = rngscan_dask.scan(
                    self.paths[name],
                    blocksize=PART_SIZE,
                    client=self.client,
                    rngscan=RNGSCAN,
                    options=options,
                )
                self.assertSameReport(report, one_pass(options, path=self.paths[name]))

    def test_by_url_the_report_is_that_of_the_bytes_on_standard_input(self):
        cases = [
            ("random", ()),
            ("random", ("-j", "-e")),
            ("random", ("-b", "-t")),
            ("text", ("-c", "-e")),
            ("empty", ()),
        ]
        for name, options in cases:
            with self.subTest(input=name, options=options):
                report = rngscan_dask.scan(
                    "file://" + self.paths[name],
                    blocksize=PART_SIZE,
                    client=self.client,
                    rngscan=RNGSCAN,
                    options=options,
                )
                self.assertSameReport(report, one_pass(options, data=self.inputs[name]))

    def test_without_a_cluster_dask_scans_an_fsspec_memory_file_in_this_process(self):
        data = self.inputs["random"]
        with fsspec.open("memory://rngscan/random.bin", "wb") as out:
            out.write(data)
        with dask.config.set(scheduler="threads"):
            report = rngscan_dask.scan(
                "memory://rngscan/random.bin", blocksize=PART_SIZE, rngscan=RNGSCAN, options=("-e",)
            )
        self.assertSameReport(report, one_pass(("-e",), data=data))

    def test_each_part_runs_on_its_workers_threads(self):
        log = os.path.join(self.directory, "threads")
        os.mkdir(log)
        program = self.wrapper(
            "recording",
            f'[ "$1" = --state ] && echo "${{RNGSCAN_THREADS-unset}}" >"{log}/$$"\n'
            f'exec "{RNGSCAN}" "$@"\n',
        )
        rngscan_dask.scan(self.paths["random"], PART_SIZE, self.client, program)
        threads = set()
        for entry in os.listdir(log):
            with open(os.path.join(log, entry)) as record:
                threads.add(record.read().strip())
        self.assertEqual(threads, {str(THREADS_PER_WORKER)})

    def test_a_worker_killed_during_a_task_leaves_the_report_exact(self):
        marker = os.path.join(self.directory, "killed")
        # The first part to start kills its worker process (the parent of the
        # program) once; Dask runs that worker's tasks again elsewhere.
        program = self.wrapper(
            "killing",
            f'if mkdir "{marker}" 2>/dev/null; then kill -9 $PPID; sleep 5; exit 1; fi\n'
            f'exec "{RNGSCAN}" "$@"\n',
        )
        for options in [("-e",), ("-b", "-j")]:
            with self.subTest(options=options):
                shutil.rmtree(marker, ignore_errors=True)
                report = rngscan_dask.scan(
                    self.paths["random"], PART_SIZE, self.client, program, options
                )
                self.assertTrue(os.path.isdir(marker))
                self.assertSameReport(report, one_pass(options, path=self.paths["random"]))

    def test_a_part_of_a_file_of_another_size_is_refused(self):
        # A worker that sees another file under the path, or one that grew
        # since the parts were cut, would scan a prefix of it.
        path, size = self.paths["random"], len(self.inputs["random"])
        state = rngscan_dask._part_state(RNGSCAN, path, size, 0, 10, [])
        self.assertIn('"length":"10"', state)
        for seen_as in (size - 1, size + 1):
            with self.subTest(seen_as=seen_as), self.assertRaises(OSError):
                rngscan_dask._part_state(RNGSCAN, path, seen_as, 0, 10, [])

    def wrapper(self, name, body):
        path = os.path.join(self.directory, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
        return path


class ReadmeExample(unittest.TestCase):
    """The README's script, run on a file of its own, prints the one-pass
    report and exits with its status."""

    def test_the_readme_script_prints_the_one_pass_report(self):
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..")
        with open(os.path.join(root, "README.md")) as readme:
            text = readme.read()
        section = text[text.index("## On a Dask cluster") :]
        script = section[section.index("```python\n") + 10 : section.index("\n```\n")]
        with tempfile.TemporaryDirectory(prefix="rngscan-readme-") as directory:
            data = os.path.join(directory, "random.bin")
            with open(data, "wb") as out:
                out.write(b"Not random at all, a sentence said over and over.\n" * 20_000)
            script = script.replace('"/data/random.bin"', repr(data))
            script = script.replace('"python"', repr(os.path.join(root, "python")))
            path = os.path.join(directory, "example.py")
            with open(path, "w") as out:
                out.write(script)
            # The script finds rngscan on the PATH, as a user's would.
            environment = dict(os.environ)
            environment["PATH"] = os.path.dirname(RNGSCAN) + os.pathsep + environment["PATH"]
            done = subprocess.run(
                [sys.executable, path], capture_output=True, env=environment, cwd=directory
            )
            self.assertEqual((done.stdout.decode(), done.returncode), one_pass(("-e",), path=data))


class MergeRules(unittest.TestCase):
    """merge_states and rngscan --merge accept and refuse the same sets."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp(prefix="rngscan-states-")
        cls.path = os.path.join(cls.directory, "input.bin")
        cls.copy = os.path.join(cls.directory, "copy.bin")
        data = random.Random(7).randbytes(301)
        for path in (cls.path, cls.copy):
            with open(path, "wb") as out:
                out.write(data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.directory)

    def state(self, offset, length, *options, path=None):
        command = [RNGSCAN, "--state", "--part", f"{offset}:{length}", *options, path or self.path]
        done = subprocess.run(command, capture_output=True, check=True)
        return done.stdout.decode()

    def test_the_same_sets_are_refused(self):
        a, b, c = self.state(0, 100), self.state(100, 101), self.state(201, 100)
        cases = [
            ("in order", [a, b, c], True),
            ("out of order", [c, a, b], True),
            ("one part", [self.state(0, 301)], True),
            ("one-byte parts", [self.state(0, 1), self.state(1, 1), self.state(2, 299)], True),
            ("an empty part between two", [a, self.state(100, 0), b, c], True),
            ("an empty part at the end", [a, b, c, self.state(301, 0)], True),
            ("empty parts at one offset", [a, self.state(100, 0), self.state(100, 0), b, c], True),
            ("an empty input", [self.state(0, 0)], True),
            ("a gap", [a, c], False),
            ("no start", [b, c], False),
            ("an overlap", [self.state(0, 150), b, c], False),
            ("a part twice", [a, b, b, c], False),
            ("a part inside another", [self.state(0, 201), b, c], False),
            ("an empty part inside another", [a, self.state(150, 0), b, c], False),
            ("mixed modes", [a, self.state(100, 101, "-b"), c], False),
            ("another input", [a, self.state(100, 101, path=self.copy), c], False),
            ("test counts in one", [a, self.state(100, 101, "-e"), c], False),
            ("another version", [a, b.replace('"version":1', '"version":2'), c], False),
            ("another schema", [a, b.replace('"rngscan-state"', '"rngscan-report"'), c], False),
            ("a truncated state", [a, b[: len(b) // 2] + "\n", c], False),
            ("no states", [], False),
        ]
        for name, lines, accepted in cases:
            with self.subTest(name):
                try:
                    rngscan_dask.merge_states(lines)
                    python_accepts = True
                except rngscan_dask.StatesRefused:
                    python_accepts = False
                merge = subprocess.run(
                    [RNGSCAN, "--merge", "-"], input="".join(lines).encode(), capture_output=True
                )
                self.assertEqual(merge.returncode, 0 if accepted else 2, merge.stderr)
                self.assertEqual(python_accepts, accepted)

    def test_merge_states_given_the_size_refuses_a_missing_last_part(self):
        a, b, c = self.state(0, 100), self.state(100, 101), self.state(201, 100)
        self.assertEqual(rngscan_dask.merge_states([c, a, b], size=301), [a, b, c])
        for lines, size in (([a, b], 301), ([a, b, c], 302), ([self.state(0, 0)], 301)):
            with self.subTest(size=size), self.assertRaises(rngscan_dask.StatesRefused) as refusal:
                rngscan_dask.merge_states(lines, size)
            self.assertIn(f"the input at {size}", str(refusal.exception))

    def test_merge_states_names_the_states_at_fault(self):
        a, b, c = self.state(0, 100), self.state(100, 101), self.state(201, 100)
        cases = [
            ([a, c], "before state 2"),
            ([a, b, b, c], "state 2 and state 3: the same part"),
            ([c, self.state(0, 150), b], "state 2 and state 3: overlap at bytes 100 to 150"),
            ([a, self.state(50, 0), b, c], "state 2: empty at byte 50, inside state 1"),
            ([a, self.state(100, 101, "-b"), c], "state 1 and state 2: modes"),
        ]
        for lines, message in cases:
            with self.subTest(message), self.assertRaises(rngscan_dask.StatesRefused) as refusal:
                rngscan_dask.merge_states(lines)
            self.assertIn(message, str(refusal.exception))


if __name__ == "__main__":
    RNGSCAN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
