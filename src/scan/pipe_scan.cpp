#include "scan/pipe_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "input/block_read.h"
#include "input/small_file.h"
#include "scan/aligned_blocks.h"
#include "scan/parallel_scan.h"
#include "scan/scan_control.h"
#include "scan/thread_count.h"
#include "scan/worker_threads.h"

namespace rngscan {

namespace {

struct ReadBlock {
    std::uint8_t* data;
    std::size_t length;
    std::uint64_t index;  // 0 for the input's first block
    std::uint8_t before;  // the last byte of the block before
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
    part.last_piece = block.index + 1;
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

// Reads the stream block by block. The first blocks it scans itself, so a
// short input never starts a thread; once `alone_bytes` are read it starts
// the workers and hands them every further block.
class BlockReader {
  public:
    BlockReader(int fd, bool bit_mode, std::size_t block_size)
        : fd_(fd), block_size_(block_size), parts_(1) {
        queue_.bit_mode = bit_mode;
        queue_.parts = &parts_;
    }
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Returns false when a read fails or there is no memory for one block.
    bool read(unsigned threads, std::uint64_t alone_bytes) {
        unsigned count = 1;
        storage_ = allocate_blocks(count, block_size_);
        if (!storage_) {
            return false;
        }
        queue_.free_blocks.push_back(storage_.get());
        const bool complete = read_blocks(threads, alone_bytes);
        {
            const std::lock_guard<std::mutex> held(queue_.lock);
            queue_.finished = true;
            queue_.ready_or_finished.notify_all();
        }
        workers_.join();
        return complete;
    }

    void merge_into(Accumulators& acc) const { merge_parts(acc, parts_); }

  private:
    // Workers take parts 1 and up; part 0 stays the reader's own. Nothing
    // changes when none can be started: the reader goes on alone.
    void start_workers(unsigned threads) {
        const unsigned wanted = resolve_thread_count(threads) - 1;
        if (wanted == 0) {
            return;
        }
        unsigned count = wanted * BLOCKS_PER_WORKER;
        pool_ = allocate_blocks(count, block_size_);
        if (!pool_) {
            return;
        }
        parts_.resize(wanted + 1);
        for (unsigned i = 0; i < count; ++i) {
            queue_.free_blocks.push_back(pool_.get() + std::size_t{i} * block_size_);
        }
        has_workers_ = workers_.start(wanted, run_worker, &queue_) > 0;
    }

    std::uint8_t* take_free_block() {
        std::unique_lock<std::mutex> held(queue_.lock);
        queue_.freed.wait(held, [&] { return !queue_.free_blocks.empty(); });
        std::uint8_t* data = queue_.free_blocks.back();
        queue_.free_blocks.pop_back();
        return data;
    }

    bool read_blocks(unsigned threads, std::uint64_t alone_bytes) {
        std::uint8_t before = 0;
        bool alone = true;
        for (std::uint64_t index = 0;; ++index) {
            if (alone && index * block_size_ >= alone_bytes) {
                start_workers(threads);
                alone = false;
            }
            std::uint8_t* data = take_free_block();
            const std::ptrdiff_t n = read_full_block(fd_, data, block_size_);
            if (n < 0) {
                return false;
            }
            const auto length = static_cast<std::size_t>(n);
            scan_control.bytes_read.fetch_add(length, std::memory_order_relaxed);
            if (length > 0) {
                const ReadBlock block{data, length, index, before};
                before = data[length - 1];
                if (has_workers_) {
                    const std::lock_guard<std::mutex> held(queue_.lock);
                    queue_.ready.push_back(block);
                    queue_.ready_or_finished.notify_one();
                } else {
                    scan_block(parts_[0], block, queue_.bit_mode);
                    const std::lock_guard<std::mutex> held(queue_.lock);
                    queue_.free_blocks.push_back(data);
                }
            }
            if (length < block_size_) {
                return true;  // the input has ended
            }
        }
    }

    int fd_;
    std::size_t block_size_;
    std::vector<WorkerPart> parts_;
    BlockQueue queue_;
    AlignedBytes storage_;
    AlignedBytes pool_;
    WorkerThreads workers_;
    bool has_workers_ = false;
};

}  // namespace

bool scan_stream_parallel(int fd, Accumulators& acc, bool bit_mode, unsigned threads) {
    return scan_stream_parallel(fd, acc, bit_mode, threads, PIPE_BLOCK_SIZE, ALONE_BYTES);
}

bool scan_stream_parallel(int fd, Accumulators& acc, bool bit_mode, unsigned threads,
                          std::size_t block_size, std::uint64_t alone_bytes) {
    BlockReader reader(fd, bit_mode, block_size);
    if (!reader.read(threads, alone_bytes)) {
        return false;
    }
    reader.merge_into(acc);
    return true;
}

void enlarge_pipe(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return;
    }
    const std::optional<std::string> limit = read_small_file("/proc/sys/fs/pipe-max-size");
    long size = limit ? std::strtol(limit->c_str(), nullptr, 10) : 0;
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
