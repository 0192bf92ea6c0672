// The kernel sets this build defines, one per target unit.
#pragma once

#include "scan/kernels/kernel_set.h"

namespace rngscan {

namespace portable {
extern const KernelSet kernel_set;
}

#if RNGSCAN_AVX2_KERNELS
namespace avx2 {
extern const KernelSet kernel_set;
}
#endif

#if RNGSCAN_AVX512_KERNELS
namespace avx512 {
extern const KernelSet kernel_set;
}
#endif

}  // namespace rngscan
