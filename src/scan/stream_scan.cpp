#include "scan/stream_scan.h"

namespace rngscan {

void scan_stream() {}  // TODO

}  // namespace rngscan
