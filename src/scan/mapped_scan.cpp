#include "scan/mapped_scan.h"

namespace rngscan {

void scan_mapped_input(InputSource&) {}  // TODO

}  // namespace rngscan
