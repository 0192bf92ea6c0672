// What the processor and the operating system offer the AVX2 kernels, read
// with CPUID and XGETBV. x86-64 only; built for the baseline, so asking can
// never fault.
#pragma once

namespace rngscan {

struct CpuFeatures {
    bool avx2 = false;  // includes the OS saving the 256-bit register state
    bool fma = false;
    bool bmi1 = false;
    bool popcnt = false;
};

CpuFeatures detect_cpu_features();

// Whether every instruction set the AVX2 kernels are compiled for is there.
bool runs_avx2_kernels(const CpuFeatures& features);

}  // namespace rngscan
