// Every generic kernel, compiled for the target whose operations the unit
// including this has included, and the kernel set made of them. The unit
// defines RNGSCAN_TARGET, the namespace of its target, and
// RNGSCAN_TARGET_NAME, the set's name. The kernels themselves are in unnamed
// namespaces: reached only through the set, and free for the compiler to
// inline where a helper has one caller.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/accumulators.h"
#include "scan/kernels/byte_histogram_bank.h"
#include "scan/kernels/kernel_set.h"
#include "scan/kernels/kernel_sets.h"
#include "scan/kernels/monte_carlo_groups.h"
#include "scan/test_count_blocks.h"
#include "stats/byte_entropy_sum.h"
#include "stats/statistics_steps.h"
#include "stats/tabled_byte_counts.h"

// clang-format off
#include "scan/kernels/generic/words.h"
#include "scan/kernels/generic/bit_samples.h"
#include "scan/kernels/generic/byte_histogram.h"
#include "scan/kernels/generic/serial_bytes.h"
#include "scan/kernels/generic/monte_carlo.h"
#include "scan/kernels/generic/byte_samples.h"
#include "scan/kernels/generic/test_count_blocks.h"
#include "stats/generic/entropy_sums.h"
#include "stats/generic/tabled_byte_counts.h"
// clang-format on

namespace rngscan::RNGSCAN_TARGET {

extern const KernelSet kernel_set;
const KernelSet kernel_set{RNGSCAN_TARGET_NAME,
                           scan_monte_carlo,
                           count_byte_histogram,
                           scan_serial_bytes,
                           scan_byte_samples,
                           scan_bits,
                           {byte_entropy_sum, four_byte_entropy_sums, tabled_byte_counts},
                           count_test_blocks};

}  // namespace rngscan::RNGSCAN_TARGET
