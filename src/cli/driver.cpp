#include "cli/driver.h"

namespace rngscan {

int run_driver(int, char**) { return 0; }  // TODO

}  // namespace rngscan
