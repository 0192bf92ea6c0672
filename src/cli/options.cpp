#include "cli/options.h"

namespace rngscan {

constinit RunOptions run_options{};
constinit std::int32_t option_index = 1;
constinit const char* option_cursor = nullptr;

int scan_option(int, char* const*) { return -1; }  // TODO

}  // namespace rngscan
