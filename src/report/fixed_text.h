// printf's %.Nf and %lu written into a caller's buffer without printf's cost:
// for a report of many lines, where printf spends hundreds of nanoseconds on
// every %f.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rngscan {

// The most characters fixed_text writes with `precision` digits after the
// point: a sign, the 309 integer digits of the largest double, the point.
constexpr std::size_t fixed_text_capacity(int precision) {
    return 1 + 309 + 1 + static_cast<std::size_t>(precision);
}

// The most characters decimal_text writes.
constexpr std::size_t DECIMAL_TEXT_CAPACITY = 20;

// Writes exactly what printf("%.*f", precision, value) prints at `first`,
// which has room for fixed_text_capacity(precision) characters, and returns
// the end of what it wrote. NaNs and infinities come out as printf spells
// them ("-nan", "inf", ...).
char* fixed_text(char* first, double value, int precision);

// Writes `value` in decimal digits at `first`, which has room for
// DECIMAL_TEXT_CAPACITY characters, and returns the end of what it wrote.
char* decimal_text(char* first, std::uint64_t value);

}  // namespace rngscan
