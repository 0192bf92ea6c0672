"""rngscan over a Dask cluster: the report of one file, scanned in parts by the
workers and merged exactly into what one rngscan run over the whole file
prints.

A plain path (one every worker opens as the same file: a local disk on a
one-host cluster, a shared file system) is cut into parts of `blocksize`
bytes, and each task runs ``rngscan --state --part OFFSET:LENGTH PATH`` on its
worker, so no byte of the file passes through Python. A URL (``s3://``,
``hdfs://``, ``gcs://``, ``file://``: any protocol whose fsspec library is
installed) is read by ``dask.bytes.read_bytes`` in blocks, and each task pipes
its block into ``rngscan --state --offset OFFSET``. The client checks that the
states tile the file and has ``rngscan --merge`` make the report of the whole.

Every worker needs the rngscan program (the `rngscan` argument: a name on
its PATH, or a path valid there) and this module on its Python path; the
client needs rngscan too, for the merge.
"""

import collections
import contextlib
import json
import os
import re
import shutil
import subprocess
import threading

__all__ = [
    "Report",
    "RngscanError",
    "StatesRefused",
    "merge_states",
    "scan",
    "scan_json",
]

# A plain path is scanned in place by each task, in parts of at most
# PART_SIZE and one at least for each worker: every rngscan costs a few
# milliseconds to start, so larger parts ran faster (4 GiB on four workers:
# 22.9 GB/s in parts of 512 MiB, 20.1 in parts of 256), down to
# MIN_PART_SIZE. A block read through fsspec is held in a worker's memory
# while its task pipes it, so blocks stay smaller.
PART_SIZE = 512 << 20
MIN_PART_SIZE = 16 << 20
BLOCK_SIZE = 64 << 20

STATE_SCHEMA = "rngscan-state"
STATE_VERSION = 1

# The option letters a part's state depends on (the mode, and the test counts
# of -e), and those of the merge: the same two, which it checks against the
# states, and the report's forms.
STATE_LETTERS = frozenset("be")
REPORT_LETTERS = frozenset("bcejt")
IGNORED_LETTERS = frozenset("uv")
# The letters a merged report cannot carry: they report along the input, or
# draw it, which needs the bytes in order on one machine.
UNMERGEABLE_LETTERS = frozenset("spg")

# The exit statuses of a report whose -e verdict is PASS, FAIL, SUSPECT and
# TOO LITTLE DATA; any other status of rngscan is an error.
VERDICT_STATUSES = frozenset((0, 1, 3, 4))

_DECIMAL = re.compile(r"(0|[1-9][0-9]*)\Z")


class Report(str):
    """The report's text, exactly as rngscan prints it, with the exit status
    of the merge in `status`: 0, or with -e the verdict's (0 PASS, 1 FAIL,
    3 SUSPECT, 4 TOO LITTLE DATA). The text carries the verdict too."""

    def __new__(cls, text, status):
        report = super().__new__(cls, text)
        report.status = status
        return report


class RngscanError(RuntimeError):
    """rngscan ended with an error status: its message is rngscan's own."""

    def __init__(self, command, status, message):
        super().__init__(f"{' '.join(command)}: status {status}: {message.strip()}")
        self.command = list(command)
        self.status = status
        self.message = message


class StatesRefused(ValueError):
    """The states do not join into the report of one input."""


# One part's rngscan at a time on each worker, on all of the worker's threads:
# a task waits for the one before it rather than sharing the cores with it.
_ONE_SCAN_AT_A_TIME = threading.Lock()


def _worker_threads():
    """The number of threads of the Dask worker running this task; None off a
    worker, where rngscan takes every processor."""
    try:
        from distributed import get_worker

        worker = get_worker()
    except (ImportError, ValueError):
        return None
    # Kept on the worker's state since distributed 2022.11.
    state = getattr(worker, "state", worker)
    return state.nthreads


def _run_state(command, data=None):
    """The state line that `command` writes, scanning the named part (data
    None) or the bytes of `data` on its standard input."""
    environment = dict(os.environ)
    if data is None:
        # One part at a time on all of the worker's threads.
        threads, turn = _worker_threads(), _ONE_SCAN_AT_A_TIME
    else:
        # A pipe feeds about one thread's scan: each of the worker's threads
        # pipes its own block into a one-thread rngscan (3.2 GB/s on four
        # workers of three threads, against 2.8 one block at a time on three).
        threads, turn = 1, contextlib.nullcontext()
    if threads:
        environment["RNGSCAN_THREADS"] = str(threads)
    with turn:
        with subprocess.Popen(
            command,
            stdin=subprocess.DEVNULL if data is None else subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=environment,
        ) as process:
            # One blocking write: communicate(input) feeds the pipe a page at
            # a time, each after a select, which halved the throughput.
            # rngscan writes nothing before it has read its input, so the
            # pipes of its output cannot fill meanwhile.
            if data is not None:
                try:
                    process.stdin.write(data)
                except BrokenPipeError:
                    pass  # rngscan ended early: its status and message say why
            output, errors = process.communicate()
    if process.returncode != 0:
        raise RngscanError(command, process.returncode, errors.decode(errors="replace"))
    line = output.decode()
    if not line.endswith("\n") or "\n" in line[:-1]:
        raise RngscanError(command, process.returncode, "did not write one state line")
    return line


def _part_state(rngscan, path, size, offset, length, state_options):
    # The parts were cut to the size the client saw: a worker that sees
    # another size has another file, or one that changed, under that path.
    seen = _file_size(path)
    if seen != size:
        raise OSError(f"{path}: {seen} bytes on this worker, {size} where the parts were cut")
    command = [rngscan, "--state", "--part", f"{offset}:{length}", *state_options, path]
    return _run_state(command)


def _block_state(rngscan, block, offset, length, state_options):
    # The tiling check would refuse a short block too, but only after every
    # other block was scanned; this names the block at once.
    if len(block) != length:
        raise OSError(f"block at {offset}: read {len(block)} bytes of {length}")
    command = [rngscan, "--state", "--offset", str(offset), *state_options]
    return _run_state(command, bytes(block))


def _file_size(path):
    return os.stat(path).st_size


def _split_options(options):
    """The options of each part's state and those of the merge, from the
    command-line options of a one-pass run."""
    if isinstance(options, str):
        options = (options,)
    state, report = [], []
    for word in options:
        letters = word[1:]
        if not word.startswith("-") or not letters or not letters.isalpha():
            raise ValueError(f"option {word!r}: takes letters, as in '-e' or '-bc'")
        for letter in letters.lower():
            if letter in UNMERGEABLE_LETTERS:
                raise ValueError(f"option -{letter}: a merged report has no such form")
            if letter not in STATE_LETTERS | REPORT_LETTERS | IGNORED_LETTERS:
                raise ValueError(f"option -{letter}: rngscan has no such option")
            if letter in STATE_LETTERS and f"-{letter}" not in state:
                state.append(f"-{letter}")
            if letter in REPORT_LETTERS and f"-{letter}" not in report:
                report.append(f"-{letter}")
    if "-j" in report and "-t" in report:
        raise ValueError("options -j and -t: a report has one form")
    return state, report


def _default_part_size(size, client):
    if client is None:
        try:
            from distributed import default_client

            client = default_client()
        except (ImportError, ValueError):
            pass
    workers = max(1, len(client.nthreads())) if client is not None else 1
    return max(MIN_PART_SIZE, min(PART_SIZE, -(-size // workers)))


def _parts(size, part_size):
    """[offset, length) of each part: part_size bytes, the last shorter; one
    empty part for an empty file, whose report is that of an empty input."""
    if size == 0:
        return [(0, 0)]
    return [(offset, min(part_size, size - offset)) for offset in range(0, size, part_size)]


def _block_range(block):
    """The offset and length that a block of read_bytes reads, from its task:
    read_bytes spreads a file's spare bytes over its blocks, so they are not
    simply multiples of the block size."""
    from dask.bytes.core import read_block_from_file

    task = dict(block.__dask_graph__())[block.key]
    if not (isinstance(task, tuple) and len(task) >= 4 and task[0] is read_block_from_file):
        raise RuntimeError("dask.bytes.read_bytes: blocks of an unknown form")
    return task[2], task[3]


def _state_tasks(urlpath, blocksize, rngscan, state_options, client):
    from dask import delayed
    from dask.utils import parse_bytes

    if "://" not in urlpath:
        try:
            size = _file_size(urlpath)
        except FileNotFoundError:  # a path the workers open, the client not
            size_of = delayed(_file_size, pure=False)(urlpath)
            size = client.compute(size_of).result() if client else size_of.compute()
        part_size = parse_bytes(blocksize) if isinstance(blocksize, str) else blocksize
        state_of = delayed(_part_state, pure=False)
        tasks = [
            state_of(rngscan, urlpath, size, offset, length, state_options)
            for offset, length in _parts(size, part_size or _default_part_size(size, client))
        ]
        return tasks, size
    from dask.bytes import read_bytes

    _, files = read_bytes(urlpath, blocksize=blocksize or BLOCK_SIZE, sample=False)
    if len(files) != 1:
        raise ValueError(f"{urlpath}: names {len(files)} files; rngscan scans one")
    state_of = delayed(_block_state, pure=False)
    tasks = []
    size = 0
    for block in files[0]:
        offset, length = _block_range(block)
        tasks.append(state_of(rngscan, block, offset, length, state_options))
        size = max(size, offset + length)
    if not tasks:  # read_bytes gives an empty file no block
        tasks.append(state_of(rngscan, b"", 0, 0, state_options))
    return tasks, size


# What the merge rules look at in a state line, and the line itself.
_Part = collections.namedtuple("_Part", "name mode input tests offset length line")


def _parse_state(line, name):
    try:
        state = json.loads(line)
    except ValueError as error:
        raise StatesRefused(f"{name}: not a JSON object ({error})") from None
    if not isinstance(state, dict):
        raise StatesRefused(f"{name}: not a JSON object")
    if state.get("schema") != STATE_SCHEMA:
        raise StatesRefused(f"{name}: not an rngscan state")
    if state.get("version") != STATE_VERSION:
        raise StatesRefused(f"{name}: version {state.get('version')!r}, not {STATE_VERSION}")
    fields = {}
    for field in ("offset", "length"):
        value = state.get(field)
        if not isinstance(value, str) or not _DECIMAL.match(value):
            raise StatesRefused(f"{name}: {field} is not a whole number in a string")
        fields[field] = int(value)
    input_ = state.get("input")
    if not isinstance(input_, dict) or not isinstance(input_.get("name"), (str, type(None))):
        raise StatesRefused(f"{name}: no input name")
    if not isinstance(state.get("mode"), str):
        raise StatesRefused(f"{name}: no mode")
    tests = state.get("tests") is not None
    return _Part(name, state["mode"], input_["name"], tests, line=line, **fields)


def merge_states(lines, size=None):
    """The state lines (as rngscan --state writes them) in the order of their
    offsets, once they are shown to be parts of one input: one mode, one input
    name (or none in all), test counts in all or in none, and parts that cover
    [0, end) with no gap, no overlap and no part twice, where end is `size`
    when it is given (the states alone cannot tell a missing last part).
    Empty parts may stand where one part ends and the next begins, at 0 and
    at the end, several at one offset, but not inside a part. Raises
    StatesRefused naming the states and what is wrong."""
    parts = [_parse_state(line, f"state {index + 1}") for index, line in enumerate(lines)]
    if not parts:
        raise StatesRefused("no states")
    first = parts[0]
    for part in parts[1:]:
        for field, what in (("mode", "modes"), ("input", "inputs")):
            if getattr(part, field) != getattr(first, field):
                raise StatesRefused(
                    f"{first.name} and {part.name}: {what} "
                    f"{getattr(first, field)!r} and {getattr(part, field)!r}"
                )
        if part.tests != first.tests:
            with_, without = (first, part) if first.tests else (part, first)
            raise StatesRefused(f"{with_.name} holds test counts, {without.name} none")
    parts.sort(key=lambda part: (part.offset, part.length))
    end = 0
    furthest = None  # the part that reaches furthest
    for part in parts:
        if part.offset > end:
            raise StatesRefused(
                f"bytes {end} to {part.offset} are in no state (before {part.name})"
            )
        if part.offset < end:
            if (part.offset, part.length) == (furthest.offset, furthest.length):
                raise StatesRefused(f"{furthest.name} and {part.name}: the same part")
            if part.length == 0:
                raise StatesRefused(
                    f"{part.name}: empty at byte {part.offset}, inside {furthest.name}"
                )
            raise StatesRefused(
                f"{furthest.name} and {part.name}: overlap at bytes {part.offset} to {end}"
            )
        if part.length and part.offset + part.length > end:
            end = part.offset + part.length
            furthest = part
    if size is not None and end != size:
        raise StatesRefused(f"the states end at byte {end}, the input at {size}")
    return [part.line for part in parts]


def _merge(rngscan, lines, report_options):
    command = [rngscan, "--merge", *report_options, "-"]
    done = subprocess.run(command, input="".join(lines).encode(), capture_output=True)
    if done.returncode not in VERDICT_STATUSES or (done.returncode and "-e" not in report_options):
        raise RngscanError(command, done.returncode, done.stderr.decode(errors="replace"))
    return Report(done.stdout.decode(), done.returncode)


def scan(urlpath, blocksize=None, client=None, rngscan="rngscan", options=()):
    """The report of rngscan with `options` over the whole of `urlpath`, made
    from parts scanned by the workers of `client` (or of the default client,
    or dask's own scheduler without one). It is a Report: the text exactly as
    ``rngscan OPTIONS PATH`` prints it (for a URL, as ``rngscan OPTIONS``
    prints it for the bytes on standard input), with the exit status in its
    `status`. Options: -b, -c, -e, -t, -j (not -s, -p, -g). `blocksize`
    (bytes, or a string such as "256 MiB") defaults for a path to PART_SIZE,
    or less so that each worker has a part, and for a URL to BLOCK_SIZE. Raises RngscanError when rngscan fails,
    StatesRefused when the parts do not join."""
    state_options, report_options = _split_options(options)
    urlpath = os.fspath(urlpath)
    # Found wrong only at the merge, they would cost the whole scan.
    if shutil.which(rngscan) is None:
        raise FileNotFoundError(f"{rngscan}: no such program here, for the merge")
    if isinstance(blocksize, int) and blocksize <= 0:
        raise ValueError(f"blocksize {blocksize}: takes a positive number of bytes")
    tasks, size = _state_tasks(urlpath, blocksize, rngscan, state_options, client)
    if client is None:
        import dask

        lines = dask.compute(*tasks)
    else:
        lines = client.gather(client.compute(tasks))
    return _merge(rngscan, merge_states(lines, size), report_options)


def scan_json(urlpath, blocksize=None, client=None, rngscan="rngscan", options=()):
    """scan's report as rngscan -j writes it, parsed: with -e its "verdict"
    is the verdict."""
    options = (options,) if isinstance(options, str) else tuple(options)
    return json.loads(scan(urlpath, blocksize, client, rngscan, ("-j", *options)))
