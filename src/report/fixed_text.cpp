#include "report/fixed_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace rngscan {

// to_chars with a precision is printf's conversion of a finite value; NaNs
// and infinities are left to printf itself, so that they read exactly as in
// the reports that print with it.
char* fixed_text(char* first, double value, int precision) {
    char* const last = first + fixed_text_capacity(precision);
    if (!std::isfinite(value)) {
        const int length =
            std::snprintf(first, static_cast<std::size_t>(last - first), "%.*f", precision, value);
        return first + length;
    }
    return std::to_chars(first, last, value, std::chars_format::fixed, precision).ptr;
}

char* decimal_text(char* first, std::uint64_t value) {
    return std::to_chars(first, first + DECIMAL_TEXT_CAPACITY, value).ptr;
}

}  // namespace rngscan
