// What the processor and the operating system offer the vector kernels, read
// with CPUID and XGETBV. x86-64 only; built for the baseline, so asking can
// never fault.
#pragma once

namespace rngscan {

struct CpuFeatures {
    bool avx2 = false;  // includes the OS saving the 256-bit register state
    bool fma = false;
    bool bmi1 = false;
    bool popcnt = false;
    // Each includes the OS saving the opmask and 512-bit register state.
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vl = false;
    bool avx512vpopcntdq = false;
};

CpuFeatures detect_cpu_features();

// Whether every instruction set the AVX2 kernels are compiled for is there.
bool runs_avx2_kernels(const CpuFeatures& features);

// Whether every instruction set the AVX-512 kernels are compiled for is
// there: those of the AVX2 kernels and AVX-512F, BW, VL and VPOPCNTDQ.
bool runs_avx512_kernels(const CpuFeatures& features);

}  // namespace rngscan
