#include "cli/usage.h"

namespace rngscan {

void write_usage() {}  // TODO

}  // namespace rngscan
