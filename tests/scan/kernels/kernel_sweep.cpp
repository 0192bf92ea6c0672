/*
 * Runs one kernel and its plain reference from the same entering record over the same bytes, and
 * compares the two resulting records whole. The sweeps vary what a kernel might depend on: length,
 * start address, content, entering state, where a buffer is cut, and what lies beside it. A record
 * passed by reference is the only state carried between calls, so a cut buffer must end in the
 * same record as an uncut one. Each sweep stops at its first mismatch and adds the case to the
 * message, and seeds derived from the case make a failure repeatable.
 */
#include "scan/kernels/kernel_sweep.h"

#include <vector>

#include "scan/reference.h"
#include "support/guarded_buffer.h"
#include "support/test_data.h"

#if RNGSCAN_EMULATED_AVX512
namespace rngscan::avx512_emulated {
// A const object at namespace scope has internal linkage unless declared extern, so the keyword is
// what lets this name refer to a set defined in another translation unit.
extern const KernelSet kernel_set;
}
#endif

namespace rngscan::testing_support {

// The list is built on the first call and kept in a function-local static, so the returned span
// stays valid until the program ends.
std::span<const KernelSet* const> kernel_sets_under_test() {
    static const std::vector<const KernelSet*> sets = [] {
        std::vector<const KernelSet*> under_test;
#if RNGSCAN_EMULATED_AVX512
        // The emulation is built for AVX2.
        if (runnable_kernel_set("avx512") == nullptr && runnable_kernel_set("avx2") != nullptr) {
            under_test.push_back(&avx512_emulated::kernel_set);
        }
#endif
        const auto runnable = runnable_kernel_sets();
        under_test.insert(under_test.end(), runnable.begin(), runnable.end());
        return under_test;
    }();
    return sets;
}

namespace {

// Up to this length the sweep tries every length at all 32 offsets; longer buffers get only four
// offsets.
constexpr std::uint64_t SWEEP_MAX_LENGTH = 300;
constexpr std::uint64_t ALIGNMENT_SPAN = 32;

// Returns 317 lengths: 0 to 300, six around 512 and 1024, and ten from 4096 to 4159.
std::vector<std::uint64_t> sweep_lengths() {
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t n = 0; n <= SWEEP_MAX_LENGTH; ++n) {
        lengths.push_back(n);
    }
    for (std::uint64_t n : {511, 512, 513, 1023, 1024, 1025}) {
        lengths.push_back(n);
    }
    // Steps of 7 reach every remainder modulo 8 and modulo 6 within the ten lengths, so long
    // buffers also end in varied tails.
    for (std::uint64_t k = 0; k < 70; k += 7) {
        lengths.push_back(4096 + k);
    }
    return lengths;
}

// A realistic entering state: the first input byte taken, then `prelude`
// further bytes scanned by the reference, so mc_fill, last_sample and the
// sums are whatever a real run would carry into the buffer.
Accumulators entering_state(bool bit_mode, std::uint64_t prelude, std::uint64_t seed) {
    const std::vector<std::uint8_t> bytes = random_bytes(prelude + 1, seed);
    Accumulators acc{};
    reference::add_first_sample(acc, bytes[0], bit_mode);
    reference::scan_buffer(acc, bytes.data() + 1, prelude, bit_mode);
    return acc;
}

// Runs the kernel over each piece in turn from `start`, returning the result.
Accumulators run_kernel(const KernelUnderTest& k, const Accumulators& start,
                        const std::vector<std::pair<const std::uint8_t*, std::uint64_t>>& pieces) {
    Accumulators result = start;
    // Empty pieces are passed on too, so a kernel must leave the record unchanged for length 0.
    for (const auto& [data, length] : pieces) {
        k.kernel(result, data, length);
    }
    return result;
}

Accumulators run_reference(const KernelUnderTest& k, const Accumulators& start,
                           const std::uint8_t* data, std::uint64_t length) {
    Accumulators acc = start;
    k.reference(acc, data, length);
    return acc;
}

}  // namespace

::testing::AssertionResult matches_reference_over_lengths(const KernelUnderTest& k) {
    // Must be no less than the largest swept length, 4159, because each case copies a prefix of
    // content this long.
    const std::uint64_t longest = 4096 + 70;
    std::vector<std::uint8_t> storage(longest + ALIGNMENT_SPAN + 64);
    for (const NamedContent& content : content_kinds(longest, 7)) {
        for (std::uint64_t length : sweep_lengths()) {
            const std::uint64_t offsets = length <= SWEEP_MAX_LENGTH ? ALIGNMENT_SPAN : 4;
            for (std::uint64_t offset = 0; offset < offsets; ++offset) {
                // The 32-byte alignment of storage is not guaranteed; the sweep of
                // 32 consecutive offsets covers every alignment either way.
                std::uint8_t* data = storage.data() + offset;
                std::copy(content.bytes.begin(), content.bytes.begin() + length, data);
                // The prelude varies with the offset: length 10 at offset 3 enters after 13 % 6 =
                // 1 further byte. The 32 offsets of a short length thus meet all six preludes, the
                // four of a long one only four.
                const Accumulators start =
                    entering_state(k.bit_mode, (length + offset) % 6, length);
                const Accumulators expected = run_reference(k, start, data, length);
                const Accumulators actual = run_kernel(k, start, {{data, length}});
                ::testing::AssertionResult same = same_accumulators(expected, actual);
                if (!same) {
                    return same << " [" << k.name << ", " << content.name << ", length " << length
                                << ", offset " << offset << "]";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult matches_reference_when_split(const KernelUnderTest& k) {
    constexpr std::uint64_t length = 160;
    for (const NamedContent& content : content_kinds(length, 11)) {
        const std::uint8_t* data = content.bytes.data();
        for (std::uint64_t prelude = 0; prelude < 6; ++prelude) {
            const Accumulators start = entering_state(k.bit_mode, prelude, prelude + 100);
            // One uncut reference run serves every split below.
            const Accumulators expected = run_reference(k, start, data, length);
            // Both ends are included, so the first or the second piece may be empty.
            for (std::uint64_t i = 0; i <= length; ++i) {
                const Accumulators two = run_kernel(k, start, {{data, i}, {data + i, length - i}});
                ::testing::AssertionResult same = same_accumulators(expected, two);
                if (!same) {
                    return same << " [" << k.name << ", " << content.name << ", split at " << i
                                << ", prelude " << prelude << "]";
                }
                // Three calls at every pair of split points, for one entering fill.
                if (prelude != 3) {
                    // Pairs with i <= j number 161 * 162 / 2 = 13041 per content kind, hence a
                    // single prelude for them.
                    continue;
                }
                // Starting at j = i makes the middle piece empty once for each i.
                for (std::uint64_t j = i; j <= length; ++j) {
                    const Accumulators three = run_kernel(
                        k, start, {{data, i}, {data + i, j - i}, {data + j, length - j}});
                    same = same_accumulators(expected, three);
                    if (!same) {
                        return same << " [" << k.name << ", " << content.name << ", splits at " << i
                                    << " and " << j << "]";
                    }
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult stays_inside_guarded_buffers(const KernelUnderTest& k) {
    constexpr std::uint64_t longest = 1100;
    GuardedBuffer guarded(longest);
    const std::vector<std::uint8_t> bytes = random_bytes(longest, 5);
    for (std::uint64_t length = 0; length <= longest; ++length) {
        // Every entering Monte Carlo fill, and a varying previous sample, meets
        // every tail length: the reads near the ends depend on both.
        const Accumulators start = entering_state(k.bit_mode, length % 6, length / 6);
        const Accumulators expected = run_reference(k, start, bytes.data(), length);
        for (const bool at_end : {true, false}) {
            // Placed at the end, a read past the last byte faults; placed at the start, a read
            // before the first does. Such a fault ends the test run instead of returning a
            // mismatch.
            const std::uint8_t* data = at_end ? guarded.place_at_end(bytes.data(), length)
                                              : guarded.place_at_start(bytes.data(), length);
            const Accumulators actual = run_kernel(k, start, {{data, length}});
            ::testing::AssertionResult same = same_accumulators(expected, actual);
            if (!same) {
                return same << " [" << k.name << ", length " << length
                            << (at_end ? ", ending at a guard page]" : ", after a guard page]");
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace rngscan::testing_support
