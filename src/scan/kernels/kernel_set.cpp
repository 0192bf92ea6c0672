/*
 * Chooses at run time which of the compiled-in kernel sets does the work. One table pairs each set
 * with a processor check; the built list takes every entry, the runnable list only those whose
 * check passes, and both keep the table's order. Name look-ups and the fallback read these lists,
 * so reordering the table changes the default set. The lists and the final choice are made once,
 * on first use.
 */
#include "scan/kernels/kernel_set.h"

#include <cstdlib>
#include <vector>

#include "scan/kernels/kernel_sets.h"

#if RNGSCAN_AVX2_KERNELS
#include "scan/kernels/cpu_features.h"
#endif

namespace rngscan {

namespace {

// A set with the check that tells whether this processor runs it.
struct BuiltSet {
    const KernelSet* set;
    bool (*runs_here)();
};

#if RNGSCAN_AVX2_KERNELS
bool avx2_runs_here() {
    return runs_avx2_kernels(detect_cpu_features());
}
#endif
#if RNGSCAN_AVX512_KERNELS
bool avx512_runs_here() {
    return runs_avx512_kernels(detect_cpu_features());
}
#endif
// Keeps the runnable list from ever being empty, which the fallback to its first entry relies on.
bool runs_everywhere() {
    return true;
}

// Fastest first.
constexpr BuiltSet BUILT_SETS[] = {
#if RNGSCAN_AVX512_KERNELS
    {&avx512::kernel_set, avx512_runs_here},
#endif
#if RNGSCAN_AVX2_KERNELS
    {&avx2::kernel_set, avx2_runs_here},
#endif
    {&portable::kernel_set, runs_everywhere},
};

// Compares characters, not pointers, and case counts: "AVX2" does not find "avx2".
const KernelSet* find_set(std::span<const KernelSet* const> sets, std::string_view name) {
    for (const KernelSet* set : sets) {
        if (name == set->name) {
            return set;
        }
    }
    return nullptr;
}

}  // namespace

std::span<const KernelSet* const> built_kernel_sets() {
    // Static because the returned span only points into the vector.
    static const std::vector<const KernelSet*> sets = [] {
        std::vector<const KernelSet*> all;
        for (const BuiltSet& built : BUILT_SETS) {
            all.push_back(built.set);
        }
        return all;
    }();
    return sets;
}

std::span<const KernelSet* const> runnable_kernel_sets() {
    static const std::vector<const KernelSet*> sets = [] {
        std::vector<const KernelSet*> runnable;
        for (const BuiltSet& built : BUILT_SETS) {
            if (built.runs_here()) {
                runnable.push_back(built.set);
            }
        }
        return runnable;
    }();
    return sets;
}

const KernelSet* runnable_kernel_set(std::string_view name) {
    return find_set(runnable_kernel_sets(), name);
}

const KernelSet& select_kernel_set(std::span<const KernelSet* const> runnable, const char* value) {
    // The null test comes first, since a string_view cannot be made from a null pointer.
    const KernelSet* named = value != nullptr ? find_set(runnable, value) : nullptr;
    // front() needs at least one set in `runnable`.
    return named != nullptr ? *named : *runnable.front();
}

const KernelSet& chosen_kernels() {
    static const KernelSet& chosen =
        select_kernel_set(runnable_kernel_sets(), std::getenv(KERNELS_VARIABLE));
    return chosen;
}

std::optional<std::string> kernel_choice_error(const char* value) {
    if (value == nullptr || runnable_kernel_set(value) != nullptr) {
        return std::nullopt;
    }
    // Runnable names have already returned, so a match here is built in but fails its processor
    // check.
    if (find_set(built_kernel_sets(), value) != nullptr) {
        return std::string(KERNELS_VARIABLE) + "=" + value + ": this processor cannot run it.";
    }
    std::string names;
    for (const KernelSet* set : built_kernel_sets()) {
        // The separator goes before every name but the first, as in "avx2, portable".
        names += names.empty() ? "" : ", ";
        names += set->name;
    }
    return std::string(KERNELS_VARIABLE) + " must be one of: " + names + ".";
}

}  // namespace rngscan
