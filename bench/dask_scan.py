#!/usr/bin/python3
"""Times rngscan_dask on a LocalCluster against one rngscan process, on a
page-cached seeded random file: one rngscan with every processor, one with
as many threads as the cluster has in all, and scan() by path (each part
read by its rngscan with pread) and by URL (file://: blocks read through
fsspec and piped into rngscan by Python). Prints for each the median
seconds and GB/s (10^9 bytes/s) of RUNS rounds, and its throughput against
the one process with the cluster's threads. Every report must be the same
(exit 3 otherwise); the cluster's start is not timed.

Usage: bench/dask_scan.py [PROGRAM]   (default build/release/rngscan)
Environment:
  SIZE_MB             size of the file in MiB (default 4096)
  RUNS                rounds (default 5)
  WORKERS             worker processes (default 4)
  THREADS_PER_WORKER  threads of each (default: the processors / WORKERS)
  PART_MB, BLOCK_MB   part size by path, block size by URL (default: the module's)
  SCRATCH             directory of the file (default /tmp/rngscan-bench, the
                      same file as bench/seeded_file.sh's)
Run by Debian's python3 with python3-distributed.
"""

import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../python"))

import distributed  # noqa: E402

import rngscan_dask  # noqa: E402

SEED = 20261223  # bench/seeded_file.sh's, so both scripts share the file
PIECE = 16 << 20


def seeded_file(directory, size_mb):
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, f"random-{size_mb}M.bin")
    size = size_mb << 20
    if not os.path.isfile(path) or os.path.getsize(path) != size:
        print(f"generating {path}", file=sys.stderr)
        generator = random.Random(SEED)
        with open(path, "wb") as out:
            for offset in range(0, size, PIECE):
                out.write(generator.randbytes(min(PIECE, size - offset)))
    with open(path, "rb") as cached:  # read once, so every timed run finds it cached
        while cached.read(PIECE):
            pass
    return path, size


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/rngscan")
    size_mb = int(os.environ.get("SIZE_MB", "4096"))
    runs = int(os.environ.get("RUNS", "5"))
    workers = int(os.environ.get("WORKERS", "4"))
    processors = len(os.sched_getaffinity(0))
    threads = int(os.environ.get("THREADS_PER_WORKER", str(max(1, processors // workers))))
    part = int(os.environ["PART_MB"]) << 20 if "PART_MB" in os.environ else None
    block = int(os.environ["BLOCK_MB"]) << 20 if "BLOCK_MB" in os.environ else None
    path, size = seeded_file(os.environ.get("SCRATCH", "/tmp/rngscan-bench"), size_mb)

    def one_process(thread_count):
        environment = dict(os.environ, RNGSCAN_THREADS=str(thread_count))
        done = subprocess.run([program, path], capture_output=True, env=environment, check=True)
        return done.stdout.decode()

    with distributed.LocalCluster(
        n_workers=workers,
        threads_per_worker=threads,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
    ) as cluster, distributed.Client(cluster) as client:
        ways = {
            f"one rngscan, {processors} threads": lambda: one_process(processors),
            f"one rngscan, {workers * threads} threads": lambda: one_process(workers * threads),
            f"dask by path, {workers}x{threads}": lambda: rngscan_dask.scan(
                path, part, client, program
            ),
            f"dask by URL, {workers}x{threads}": lambda: rngscan_dask.scan(
                "file://" + path, block, client, program
            ),
        }
        seconds = {name: [] for name in ways}
        reports = set()
        for way in ways.values():  # a warm-up turn of each
            reports.add(str(way()))
        for round_ in range(runs):
            # Each round starts one way later, so drift hits them alike.
            names = list(ways)
            names = names[round_ % len(names) :] + names[: round_ % len(names)]
            for name in names:
                start = time.perf_counter()
                reports.add(str(ways[name]()))
                seconds[name].append(time.perf_counter() - start)

    reference = statistics.median(seconds[f"one rngscan, {workers * threads} threads"])
    print(f"{size_mb} MiB, {runs} rounds, medians")
    print(f"{'':32} {'seconds':>8} {'GB/s':>7} {'vs one':>7}")
    for name, times in seconds.items():
        median = statistics.median(times)
        print(f"{name:32} {median:8.3f} {size / median / 1e9:7.2f} {reference / median:7.2f}")
    if len(reports) != 1:
        print(f"the reports differ: {len(reports)} forms", file=sys.stderr)
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
