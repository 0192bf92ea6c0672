/*
 * Holds the single scan_control object, constant-initialized before any dynamic initialization
 * runs.
 */
#include "scan/scan_control.h"

namespace rngscan {

constinit ScanControl scan_control{};

}  // namespace rngscan
