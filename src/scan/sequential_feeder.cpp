#include "scan/sequential_feeder.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "input/pipe_size.h"
#include "input/watched_read.h"
#include "scan/aligned_blocks.h"
#include "scan/piece_scan.h"
#include "scan/piece_sequencer.h"
#include "scan/worker_threads.h"

namespace rngscan {

namespace {

// Room before each block for the bytes of the block before that its scan
// goes on from, keeping the block itself on a cache line.
constexpr std::size_t LEAD_ROOM = 64;
// The most bytes a block's scan goes on from.
constexpr std::size_t LEAD_KEPT = MC_GROUP_SIZE - 1;

struct ReadBlock {
    std::uint8_t* data;  // the piece's first byte; piece_lead bytes before it are the input's
    PieceSequencer::Ticket ticket;
};

// Blocks go from the reader to the workers in input order, and back once
// scanned.
struct BlockQueue {
    std::mutex lock;
    std::condition_variable ready_or_finished;
    std::condition_variable freed;
    std::vector<std::uint8_t*> free_blocks;
    std::deque<ReadBlock> ready;
    bool finished = false;  // the reader reads no more
    const ScanPlan* plan = nullptr;
    ScanSink* sink = nullptr;
    PieceSequencer* sequencer = nullptr;
};

void scan_block(const BlockQueue& queue, const ReadBlock& block) {
    PieceResult& piece = *block.ticket.result;
    PieceScanner scanner(piece, queue.plan->bit_mode, *queue.sink, *queue.plan->kernels,
                         queue.plan->whole_offset);
    scanner.start(block.data, piece.length);
    scanner.finish();
    queue.sequencer->done(block.ticket.index);
}

void run_worker(void* queue_context, unsigned /*index*/) {
    BlockQueue& queue = *static_cast<BlockQueue*>(queue_context);
    std::unique_lock<std::mutex> held(queue.lock);
    for (;;) {
        queue.ready_or_finished.wait(held, [&] { return !queue.ready.empty() || queue.finished; });
        if (queue.ready.empty()) {
            return;
        }
        const ReadBlock block = queue.ready.front();
        queue.ready.pop_front();
        held.unlock();
        scan_block(queue, block);
        held.lock();
        queue.free_blocks.push_back(block.data - LEAD_ROOM);
        queue.freed.notify_one();
    }
}

// Storage for `count` blocks, or for as many as memory allows (at least one:
// an empty result means there is no room even for that).
AlignedBytes allocate_blocks(unsigned& count, std::size_t block_bytes) {
    for (; count > 0; count /= 2) {
        if (AlignedBytes blocks = allocate_aligned(std::size_t{count} * block_bytes)) {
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
    BlockReader(int fd, const ScanPlan& plan, ScanSink& sink, ScanControl& control)
        : fd_(fd),
          block_size_(std::max<std::size_t>(plan.block_size, 1)),
          block_bytes_(LEAD_ROOM + block_size_),
          control_(control) {
        queue_.plan = &plan;
        queue_.sink = &sink;
    }
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Returns false when a read fails or there is no memory for one block;
    // error() then says why.
    bool read(Accumulators& acc) {
        unsigned count = 1;
        storage_ = allocate_blocks(count, block_bytes_);
        if (!storage_) {
            error_ = ENOMEM;
            return false;
        }
        queue_.free_blocks.push_back(storage_.get());
        const ScanPlan& plan = *queue_.plan;
        const unsigned wanted = plan.threads > 1 ? plan.threads - 1 : 0;
        // On the heap: the calls below must fit a 16 KiB stack limit. A
        // worker putting a block back must not take a report request while
        // this thread holds bytes it has read and not yet handed out.
        const auto sequencer = std::make_unique<PieceSequencer>(1 + wanted * BLOCKS_PER_WORKER,
                                                                *queue_.sink, control_, true);
        queue_.sequencer = sequencer.get();
        const bool complete = read_blocks(wanted, plan.alone_bytes);
        {
            const std::lock_guard<std::mutex> held(queue_.lock);
            queue_.finished = true;
            queue_.ready_or_finished.notify_all();
        }
        workers_.join();
        if (!complete) {
            return false;
        }
        sequencer->finish(acc);
        return true;
    }

    int error() const { return error_; }

  private:
    // Nothing changes when none can be started: the reader goes on alone.
    void start_workers(unsigned wanted) {
        if (wanted == 0) {
            return;
        }
        unsigned count = wanted * BLOCKS_PER_WORKER;
        pool_ = allocate_blocks(count, block_bytes_);
        if (!pool_) {
            return;
        }
        for (unsigned i = 0; i < count; ++i) {
            queue_.free_blocks.push_back(pool_.get() + std::size_t{i} * block_bytes_);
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

    void give_back_block(std::uint8_t* storage) {
        const std::lock_guard<std::mutex> held(queue_.lock);
        queue_.free_blocks.push_back(storage);
        queue_.freed.notify_one();
    }

    // The bytes a block is read into: a doubling ends a block, so that the
    // prefix up to it is put together.
    std::size_t block_length(std::uint64_t position) const {
        std::uint64_t length = block_size_;
        if (queue_.sink->doublings()) {
            length = std::min(length, next_doubling(position) - position);
        }
        return static_cast<std::size_t>(length);
    }

    bool read_blocks(unsigned wanted, std::uint64_t alone_bytes) {
        PieceSequencer& sequencer = *queue_.sequencer;
        std::uint8_t lead[LEAD_KEPT]{};  // the last bytes read, the latest last
        std::uint64_t position = 0;
        bool alone = true;
        for (;;) {
            if (alone && position >= alone_bytes) {
                start_workers(wanted);
                alone = false;
            }
            std::uint8_t* const storage = take_free_block();
            std::uint8_t* const data = storage + LEAD_ROOM;
            const std::uint64_t lead_length = piece_lead(position);
            std::memcpy(data - lead_length, lead + (LEAD_KEPT - lead_length), lead_length);
            const BlockFill fill = read_watched_block(fd_, data, block_length(position), control_);
            if (fill.bytes < 0) {
                error_ = fill.error;
                give_back_block(storage);
                return false;
            }
            const auto length = static_cast<std::uint64_t>(fill.bytes);
            const auto ticket = sequencer.take(length);
            if (ticket) {
                keep_lead(lead, data, length);
                position += length;
                const ReadBlock block{data, *ticket};
                if (has_workers_) {
                    const std::lock_guard<std::mutex> held(queue_.lock);
                    queue_.ready.push_back(block);
                    queue_.ready_or_finished.notify_one();
                } else {
                    scan_block(queue_, block);
                    give_back_block(storage);
                }
            } else {
                give_back_block(storage);
            }
            if (fill.ended || control_.stop.load(std::memory_order_relaxed)) {
                return true;
            }
            sequencer.check_requests();
        }
    }

    // Moves the last bytes read into `lead`.
    static void keep_lead(std::uint8_t (&lead)[LEAD_KEPT], const std::uint8_t* data,
                          std::uint64_t length) {
        const std::uint64_t fresh = std::min<std::uint64_t>(length, LEAD_KEPT);
        std::memmove(lead, lead + fresh, LEAD_KEPT - fresh);
        std::memcpy(lead + (LEAD_KEPT - fresh), data + length - fresh, fresh);
    }

    int fd_;
    std::size_t block_size_;
    std::size_t block_bytes_;  // a block with its lead room
    ScanControl& control_;
    BlockQueue queue_;
    AlignedBytes storage_;
    AlignedBytes pool_;
    WorkerThreads workers_;
    bool has_workers_ = false;
    int error_ = 0;  // the errno of the read that failed
};

}  // namespace

bool feed_sequential(int fd, const ScanPlan& plan, ScanSink& sink, ScanControl& control,
                     Accumulators& acc, int& read_error) {
    enlarge_pipe(fd);
    BlockReader reader(fd, plan, sink, control);
    if (!reader.read(acc)) {
        read_error = reader.error();
        return false;
    }
    return true;
}

}  // namespace rngscan
