#include "scan/mapped_scan.h"

namespace rngscan {

bool scan_mapped_input(InputSource&) {
    return true;
}  // TODO

}  // namespace rngscan
