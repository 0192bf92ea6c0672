/*
 * Turns a 128-bit total into decimal text by filling a buffer from its end, lowest digit first.
 */
#include "core/total_digits.h"

namespace rngscan {

void append_total_digits(std::string& out, Total value) {
    // 2^128 - 1 has 39 decimal digits.
    char digits[40];
    char* first = digits + sizeof digits;
    // Tested after the first digit, so that zero still gives "0".
    do {
        --first;
        *first = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    out.append(first, digits + sizeof digits);
}

}  // namespace rngscan
