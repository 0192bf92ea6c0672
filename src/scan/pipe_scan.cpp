#include "scan/pipe_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <vector>

#include "input/block_read.h"
#include "scan/aligned_blocks.h"
#include "scan/parallel_scan.h"
#include "scan/worker_threads.h"

namespace rngscan {

namespace {

struct ReadBlock {
    std::uint8_t* data;
    std::size_t length;
    std::uint64_t index;  // 0 for the input's first block
    std::uint8_t before;  // the last byte of the block before
};

struct alignas(64) WorkerPart {
    Accumulators acc{};
    std::uint64_t last_block = 0;  // the last block scanned, plus one (0: none)
};

// Blocks go from the reader to the workers in input order, and back once
// scanned; a worker's blocks therefore come in increasing order.
struct BlockQueue {
    std::mutex lock;
    std::condition_variable ready_or_finished;
    std::condition_variable freed;
    std::vector<std::uint8_t*> free_blocks;
    std::deque<ReadBlock> ready;
    bool finished = false;  // the reader reads no more
    bool bit_mode = false;
    std::vector<WorkerPart>* parts = nullptr;
};

void scan_block(WorkerPart& part, const ReadBlock& block, bool bit_mode) {
    scan_part(part.acc, block.data, block.length, block.index == 0, block.before, bit_mode);
    part.last_block = block.index + 1;
}

void run_worker(void* queue_context, unsigned index) {
    BlockQueue& queue = *static_cast<BlockQueue*>(queue_context);
    WorkerPart& part = (*queue.parts)[index];
    std::unique_lock<std::mutex> held(queue.lock);
    for (;;) {
        queue.ready_or_finished.wait(held, [&] { return !queue.ready.empty() || queue.finished; });
        if (queue.ready.empty()) {
            return;
        }
        const ReadBlock block = queue.ready.front();
        queue.ready.pop_front();
        held.unlock();
        scan_block(part, block, queue.bit_mode);
        held.lock();
        queue.free_blocks.push_back(block.data);
        queue.freed.notify_one();
    }
}

// Storage for `count` blocks, or for as many as memory allows (at least one:
// an empty result means there is no room even for that).
AlignedBytes allocate_blocks(unsigned& count, std::size_t block_size) {
    for (; count > 0; count /= 2) {
        if (AlignedBytes blocks = allocate_aligned(std::size_t{count} * block_size)) {
            return blocks;
        }
    }
    return nullptr;
}

// Reads blocks and hands them to the workers; with no worker, scans them
// itself. Returns false when a read fails.
bool read_blocks(int fd, BlockQueue& queue, std::size_t block_size, bool scan_here) {
    std::uint8_t before = 0;
    for (std::uint64_t index = 0;; ++index) {
        std::uint8_t* data = nullptr;
        {
            std::unique_lock<std::mutex> held(queue.lock);
            queue.freed.wait(held, [&] { return !queue.free_blocks.empty(); });
            data = queue.free_blocks.back();
            queue.free_blocks.pop_back();
        }
        const std::ptrdiff_t n = read_full_block(fd, data, block_size);
        if (n < 0) {
            return false;
        }
        const auto length = static_cast<std::size_t>(n);
        if (length > 0) {
            const ReadBlock block{data, length, index, before};
            before = data[length - 1];
            if (scan_here) {
                scan_block((*queue.parts)[0], block, queue.bit_mode);
                queue.free_blocks.push_back(data);
            } else {
                const std::lock_guard<std::mutex> held(queue.lock);
                queue.ready.push_back(block);
                queue.ready_or_finished.notify_one();
            }
        }
        if (length < block_size) {
            return true;  // the input has ended
        }
    }
}

}  // namespace

bool scan_stream_parallel(int fd, Accumulators& acc, bool bit_mode, unsigned threads) {
    return scan_stream_parallel(fd, acc, bit_mode, threads, PIPE_BLOCK_SIZE);
}

bool scan_stream_parallel(int fd, Accumulators& acc, bool bit_mode, unsigned threads,
                          std::size_t block_size) {
    const unsigned wanted_workers = std::max(threads, 2u) - 1;
    unsigned block_count = wanted_workers * BLOCKS_PER_WORKER;
    const AlignedBytes storage = allocate_blocks(block_count, block_size);
    if (!storage) {
        return false;
    }
    std::vector<WorkerPart> parts(wanted_workers + 1);
    BlockQueue queue;
    queue.bit_mode = bit_mode;
    queue.parts = &parts;
    for (unsigned i = 0; i < block_count; ++i) {
        queue.free_blocks.push_back(storage.get() + std::size_t{i} * block_size);
    }
    bool complete = false;
    {
        // Workers take indexes 1 and up; part 0 is the reader's own, used
        // only when no worker could be started.
        WorkerThreads workers;
        const unsigned started = workers.start(wanted_workers, run_worker, &queue);
        complete = read_blocks(fd, queue, block_size, started == 0);
        {
            const std::lock_guard<std::mutex> held(queue.lock);
            queue.finished = true;
            queue.ready_or_finished.notify_all();
        }
        workers.join();
    }
    if (!complete) {
        return false;
    }
    const auto end_holder = std::max_element(
        parts.begin(), parts.end(),
        [](const WorkerPart& a, const WorkerPart& b) { return a.last_block < b.last_block; });
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        merge_accumulators(acc, part->acc, part == end_holder);
    }
    return true;
}

void enlarge_pipe(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return;
    }
    long size = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> size;
    const long current = fcntl(fd, F_GETPIPE_SZ);
    // The per-user budget of pipe pages may refuse the largest size; a
    // smaller one may still be allowed.
    for (; size > current && size > 0; size /= 2) {
        if (fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) {
            return;
        }
    }
}

}  // namespace rngscan
