// The statistics' share of a kernel set: the forms of the tabled passes built
// for one instruction set, which run wherever that set runs. Every form gives
// the same bits.
#pragma once

#include "stats/byte_entropy_sum.h"
#include "stats/tabled_byte_counts.h"

namespace rngscan {

struct StatisticsKernels {
    ByteEntropySum one;
    FourByteEntropySums four;
    TabledByteCounts tabled;
};

}  // namespace rngscan
