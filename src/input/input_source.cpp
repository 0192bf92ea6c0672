#include "input/input_source.h"

namespace rngscan {

constinit InputSource input_source{};

bool open_input(const char*) { return false; }  // TODO

}  // namespace rngscan
