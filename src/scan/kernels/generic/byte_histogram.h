// The byte histogram's block loop, written once over a target's operations
// (how it reads a byte of a word, and tests a block for one value), and
// shared by the histogram kernel and the fused byte-mode kernel, which lets
// its own work ride along with the counting one block at a time.

namespace rngscan::RNGSCAN_TARGET {
namespace {

namespace histogram_detail {

using namespace histogram_bank;

// The eight bytes at p in the host's order: which byte lands at which
// position does not change the counts.
inline std::uint64_t load_host_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// w << 8 ^ w leaves only byte 0 exactly when all eight bytes are equal.
inline bool is_one_value(std::uint64_t w) {
    return ((w << 8) ^ w) <= 0xFF;
}

inline void add_at(SubCounterBank& bank, unsigned position, std::uint32_t v, std::uint32_t n) {
    if (position < SLOT_TABLES) {
        bank.slots[position][v] += n;
    } else {
        bank.slots[position - SLOT_TABLES][v ^ HIGH_INDEX_FLIP] += n << HIGH_SHIFT;
    }
}

// Adds n to the counter of every byte of w at its position; the high
// positions are read from the flipped word, which is their index.
inline void add_word(SubCounterBank& bank, std::uint64_t w, std::uint32_t n) {
    const std::uint64_t flipped = w ^ WORD_FLIP;
#pragma GCC unroll 4
    for (unsigned k = 0; k < SLOT_TABLES; ++k) {
        bank.slots[k][byte_at(w, 8 * k)] += n;
        bank.slots[k][byte_at(flipped, 8 * (k + SLOT_TABLES))] += n << HIGH_SHIFT;
    }
}

// Equal words count once at double weight; a pair of one-value words is a
// single add of 16 at the pair's own position, so runs spread over all eight.
inline void add_pair(SubCounterBank& bank, std::uint64_t wa, std::uint64_t wb, unsigned position) {
    if (wa != wb) {
        add_word(bank, wa, 1);
        add_word(bank, wb, 1);
    } else if (!is_one_value(wa)) {
        add_word(bank, wa, 2);
    } else {
        add_at(bank, position, wa & 0xFF, PAIR_BYTES);
    }
}

// The companion sees every whole block before it is counted, so work that
// does not touch the bank can run in the shadow of the counter stores.
template <typename Companion>
void count_section(SubCounterBank& bank, const std::uint8_t* p, std::uint64_t length,
                   Companion& companion) {
    for (; length >= BLOCK_BYTES; length -= BLOCK_BYTES, p += BLOCK_BYTES) {
        companion.block(p);
        // A block of one value costs one add per position. Only a first pair
        // of one-value words makes it look, so other data pays nothing.
        const std::uint64_t w0 = load_host_word(p);
        if (w0 == load_host_word(p + WORD_BYTES) && is_one_value(w0) && block_repeats(p, w0)) {
#pragma GCC unroll 8
            for (unsigned k = 0; k < POSITIONS; ++k) {
                add_at(bank, k, w0 & 0xFF, BLOCK_BYTES / POSITIONS);
            }
            continue;
        }
#pragma GCC unroll 8
        for (unsigned j = 0; j < BLOCK_PAIRS; ++j) {
            const std::uint8_t* pair = p + PAIR_BYTES * j;
            add_pair(bank, load_host_word(pair), load_host_word(pair + WORD_BYTES), j);
        }
    }
    for (; length >= WORD_BYTES; length -= WORD_BYTES, p += WORD_BYTES) {
        add_word(bank, load_host_word(p), 1);
    }
    for (unsigned k = 0; k < length; ++k) {
        add_at(bank, k, p[k], 1);
    }
}

// Adds the bank's counts to acc.counts, and their share of sum and
// sum_squares, eight values at a time in vectors. A section's counts total at
// most SECTION_BYTES, so v * count fits 32-bit lanes and v * v * count
// 64-bit ones; both reach the 128-bit totals once per section.
static_assert(SECTION_BYTES * (VALUES - 1) <= 0xFFFFFFFF);
inline void merge_section(Accumulators& acc, const SubCounterBank& bank) {
    constexpr unsigned GROUP = 8;
    using Counts = std::uint32_t __attribute__((vector_size(4 * GROUP)));
    using Wide = std::uint64_t __attribute__((vector_size(8 * GROUP)));
    Counts value = {0, 1, 2, 3, 4, 5, 6, 7};
    Counts sum = {};
    Wide sum_squares = {};
    for (unsigned v = 0; v < VALUES; v += GROUP) {
        Counts count = {};
        for (unsigned t = 0; t < SLOT_TABLES; ++t) {
            Counts low;
            Counts high;
            std::memcpy(&low, &bank.slots[t][v], sizeof low);
            std::memcpy(&high, &bank.slots[t][v ^ HIGH_INDEX_FLIP], sizeof high);
            count += (low & 0xFFFF) + (high >> HIGH_SHIFT);
        }
        Wide total;
        std::memcpy(&total, acc.counts.data() + v, sizeof total);
        total += __builtin_convertvector(count, Wide);
        std::memcpy(acc.counts.data() + v, &total, sizeof total);
        const Counts weighted = count * value;
        sum += weighted;
        sum_squares +=
            __builtin_convertvector(weighted, Wide) * __builtin_convertvector(value, Wide);
        value += GROUP;
    }
    for (unsigned k = 0; k < GROUP; ++k) {
        acc.sum += sum[k];
        acc.sum_squares += sum_squares[k];
    }
}

// The histogram of the buffer with a companion: companion.block(p) runs for
// every whole block p of the buffer, in order, and companion.end_section()
// after each section, at most SECTION_BYTES / BLOCK_BYTES blocks after the
// last. Kept out of line: inlined into the fused byte-mode kernel, among that
// kernel's own live values, it made the AVX2 kernel some 15 percent slower
// (the scan_byte_samples benchmarks).
template <typename Companion>
[[gnu::noinline]] void count_sections(Accumulators& acc, const std::uint8_t* data,
                                      std::uint64_t length, Companion& companion) {
    SubCounterBank& bank = thread_bank();
    while (length > 0) {
        const std::uint64_t section = length < SECTION_BYTES ? length : SECTION_BYTES;
        std::memset(&bank, 0, sizeof bank);
        count_section(bank, data, section, companion);
        merge_section(acc, bank);
        companion.end_section();
        data += section;
        length -= section;
    }
}

struct NoCompanion {
    void block(const std::uint8_t*) {}
    void end_section() {}
};

}  // namespace histogram_detail

// Counts the buffer into the packed 16-bit sub-counters section by section,
// merging each section into the 64-bit counts (and the sums) before any
// sub-counter could wrap. Random bytes cost one add to memory each, and a
// core retires about one store to a fresh 32-byte chunk per cycle: that, not
// the arithmetic, sets the speed on random data.
void count_byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length) {
    histogram_detail::NoCompanion none;
    histogram_detail::count_sections(acc, data, length, none);
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
