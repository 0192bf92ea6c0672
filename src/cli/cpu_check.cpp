#include "cli/cpu_check.h"

namespace rngscan {

// Placeholder until the start-up check lands: reports every feature present.
CpuFeatures detect_cpu_features() { return CpuFeatures{true, true, true, true}; }

bool check_cpu_features(const CpuFeatures&) { return true; }

}  // namespace rngscan
