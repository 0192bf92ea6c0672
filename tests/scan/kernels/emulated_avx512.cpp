// The AVX-512 kernel set built over SIMDe's emulation of its instructions, as
// its own set, so that the kernel tests can run the AVX-512 kernels on a
// processor without them.
#define RNGSCAN_EMULATED_AVX512 1
#define RNGSCAN_TARGET avx512_emulated
#define RNGSCAN_TARGET_NAME "avx512_emulated"

#include "scan/kernels/avx512.cpp"
