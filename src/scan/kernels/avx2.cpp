// The AVX2 kernel set: the generic kernels over 256-bit vectors. Only this
// unit is compiled for AVX2, FMA, BMI1 and POPCNT; the set is offered only
// where the start-up check finds them.
#define RNGSCAN_TARGET avx2
#define RNGSCAN_TARGET_NAME "avx2"

#include "scan/kernels/targets/avx2.h"
// The target's operations come first: the generic kernels are written in them.
#include "scan/kernels/generic/kernel_set.h"
