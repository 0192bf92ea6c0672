#include "scan/stream_scan.h"

namespace rngscan {

bool scan_stream() {
    return true;
}  // TODO

}  // namespace rngscan
