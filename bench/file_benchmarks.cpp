// The scan paths over a real file in the page cache: the stream scan reading
// it in blocks of several lengths, and the mapped scan walking a fresh mapping
// of it in windows of several lengths, as the program does on every run.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench_support.h"
#include "benchmark_sets.h"
#include "input/input_source.h"
#include "scan/mapped_scan.h"
#include "scan/stream_scan.h"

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

struct FreeBlock {
    void operator()(std::uint8_t* block) const { std::free(block); }
};

// The stream scan over the file as standard input redirected from it, with
// the caller's block of `block_size` bytes.
void time_stream_file(benchmark::State& state, const BufferCase& buffer_case, bool bit_mode,
                      std::size_t block_size) {
    const int fd = shared_file(buffer_case);
    const std::unique_ptr<std::uint8_t, FreeBlock> block(
        static_cast<std::uint8_t*>(std::aligned_alloc(64, block_size)));
    if (fd < 0 || block == nullptr) {
        state.SkipWithError("no scratch file or block");
        return;
    }
    for (auto _ : state) {
        const int copy = dup(fd);
        lseek(copy, 0, SEEK_SET);
        std::FILE* stream = fdopen(copy, "rb");
        Accumulators acc{};
        if (stream == nullptr || !scan_stream(stream, acc, bit_mode, block.get(), block_size)) {
            state.SkipWithError("stream scan failed");
            return;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(shared_buffer(buffer_case).length));
}

// The mapped scan over a fresh mapping of the file, in one chunk and windows
// of `window_size` bytes: the faults that map the pages and the calls that
// give them back are paid in every pass, as in every run of the program.
void time_mapped_file(benchmark::State& state, const BufferCase& buffer_case, bool bit_mode,
                      std::uint64_t window_size) {
    const int fd = shared_file(buffer_case);
    if (fd < 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    const std::uint64_t length = shared_buffer(buffer_case).length;
    for (auto _ : state) {
        void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            return;
        }
        madvise(map, length, MADV_SEQUENTIAL);
        InputSource region{nullptr, static_cast<const std::uint8_t*>(map), length};
        Accumulators acc{};
        const bool complete = scan_mapped_input(region, acc, bit_mode, length, window_size);
        munmap(map, length);
        if (!complete) {
            state.SkipWithError("mapped scan failed");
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
        for (const std::size_t kib : {64, 128, 256, 512, 1024, 4096}) {
            benchmark::RegisterBenchmark(("scan_stream_file/" + buffer_case.name +
                                          mode_suffix(bit_mode) + "/" + std::to_string(kib) + "KiB")
                                             .c_str(),
                                         [buffer_case, bit_mode, kib](benchmark::State& state) {
                                             time_stream_file(state, buffer_case, bit_mode,
                                                              kib << 10);
                                         });
        }
        for (const std::uint64_t mib : {1, 4, 16, 32, 128, 0}) {
            const std::uint64_t window = mib == 0 ? buffer_case.length : mib << 20;
            const std::string window_name = mib == 0 ? "whole" : std::to_string(mib) + "MiB";
            benchmark::RegisterBenchmark(
                ("scan_mapped_file/" + buffer_case.name + mode_suffix(bit_mode) + "/" + window_name)
                    .c_str(),
                [buffer_case, bit_mode, window](benchmark::State& state) {
                    time_mapped_file(state, buffer_case, bit_mode, window);
                });
        }
    }
}

}  // namespace rngscan::bench
