// The pipeline over a real file in the page cache on one thread: the
// positional feeder's ranges and the sequential feeder's blocks, each of
// several lengths.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench_support.h"
#include "benchmark_sets.h"
#include "core/scan_control.h"
#include "scan/pipeline.h"
#include "scan/scan_plan.h"
#include "scan/scan_sink.h"

namespace rngscan::bench {
namespace {

// A file holding the buffer's bytes, made on first use and unlinked at once,
// so that it goes when the process ends. Returns -1 when it cannot be made.
int shared_file(const BufferCase& buffer_case) {
    static std::map<std::string, int> files;
    const auto found = files.find(buffer_case.name);
    if (found != files.end()) {
        return found->second;
    }
    const BufferView& buffer = shared_buffer(buffer_case);
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/rngscan-bench-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd >= 0) {
        unlink(path.c_str());
        std::uint64_t written = 0;
        while (written < buffer.length) {
            const ssize_t n = write(fd, buffer.aligned + written, buffer.length - written);
            if (n <= 0) {
                close(fd);
                fd = -1;
                break;
            }
            written += static_cast<std::uint64_t>(n);
        }
    }
    files.emplace(buffer_case.name, fd);
    return fd;
}

// The pipeline over the file on one thread, as standard input redirected
// from it: in ranges read with pread (the positional feeder), or read from
// the start in blocks (the sequential feeder, as for a pipe).
void time_file(benchmark::State& state, const BufferCase& buffer_case, const ScanPlan& shape) {
    const int fd = shared_file(buffer_case);
    if (fd < 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    const std::uint64_t length = shared_buffer(buffer_case).length;
    ScanPlan plan = shape;
    plan.threads = 1;
    plan.offset = 0;
    plan.size = length;
    for (auto _ : state) {
        lseek(fd, 0, SEEK_SET);
        Accumulators acc{};
        ScanSink sink;
        ScanControl control;
        if (!run_scan(fd, plan, sink, control, acc)) {
            state.SkipWithError("scan failed");
            return;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

std::string mode_suffix(bool bit_mode) {
    return bit_mode ? "/bit" : "/byte";
}

}  // namespace

void register_file_benchmarks(const BufferCase& buffer_case) {
    // Only the large random file: the one where block and window lengths matter.
    if (buffer_case.length < (std::uint64_t{64} << 20) ||
        buffer_case.contents != Contents::random) {
        return;
    }
    for (const bool bit_mode : {false, true}) {
        for (const std::size_t kib : {256, 768, 1536, 6144}) {
            for (const Feeder feeder : {Feeder::positional, Feeder::sequential}) {
                ScanPlan plan;
                plan.feeder = feeder;
                plan.bit_mode = bit_mode;
                plan.range_size = std::uint64_t{kib} << 10;
                plan.block_size = std::size_t{kib} << 10;
                const char* kind = feeder == Feeder::positional ? "ranges" : "blocks";
                benchmark::RegisterBenchmark(
                    ("scan_file/" + buffer_case.name + mode_suffix(bit_mode) + "/" + kind + "/" +
                     std::to_string(kib) + "KiB")
                        .c_str(),
                    [buffer_case, plan](benchmark::State& state) {
                        time_file(state, buffer_case, plan);
                    });
            }
        }
    }
}

}  // namespace rngscan::bench
