// The AVX-512 kernel set: the generic kernels over 512-bit vectors. Only this
// unit is compiled for AVX-512F, BW, VL and VPOPCNTDQ (beside what the AVX2
// unit has); the set is offered only where the start-up check finds them and
// the operating system saves the 512-bit state. A test build compiles it once
// more over an emulation of those instructions (RNGSCAN_EMULATED_AVX512),
// under its own namespace and name.
#ifndef RNGSCAN_TARGET
#define RNGSCAN_TARGET avx512
#define RNGSCAN_TARGET_NAME "avx512"
#endif

#include "scan/kernels/targets/avx512.h"
// The target's operations come first: the generic kernels are written in them.
#include "scan/kernels/generic/kernel_set.h"
