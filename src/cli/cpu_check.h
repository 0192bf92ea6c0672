// Start-up check for the instruction sets the kernels use without a run-time
// test. Compiled without those extensions, so the check itself cannot fault.
#pragma once

namespace rngscan {

struct CpuFeatures {
    bool avx2 = false;
    bool fma = false;
    bool bmi1 = false;
    bool popcnt = false;
};

CpuFeatures detect_cpu_features();

// Writes the diagnostic and returns false when any feature is missing.
bool check_cpu_features(const CpuFeatures& features);

}  // namespace rngscan
