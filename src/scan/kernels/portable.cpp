// The portable kernel set: the generic kernels over the baseline's
// operations. It runs on every processor the program is built for.
#define RNGSCAN_TARGET portable
#define RNGSCAN_TARGET_NAME "portable"

#include "scan/kernels/targets/portable.h"
// The target's operations come first: the generic kernels are written in them.
#include "scan/kernels/generic/kernel_set.h"
