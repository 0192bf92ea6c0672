// Start-up check for the instruction sets the kernels use without a run-time
// test. Built for the baseline x86-64, so the check itself cannot fault.
#pragma once

namespace rngscan {

struct CpuFeatures {
    bool avx2 = false;  // includes the OS saving the 256-bit register state
    bool fma = false;
    bool bmi1 = false;
    bool popcnt = false;
};

CpuFeatures detect_cpu_features();

// Returns true when every feature is present; otherwise writes the diagnostic
// to standard error and returns false (the run then ends with status 2).
bool check_cpu_features(const CpuFeatures& features);

}  // namespace rngscan
