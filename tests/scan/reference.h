// Plain sample-by-sample application of the accumulator rules: the yardstick
// every kernel and scan path is tested against. Deliberately naive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/accumulators.h"

namespace rngscan::reference {

// The very first input byte: books its samples and starts the chains.
void add_first_sample(Accumulators& acc, std::uint8_t value, bool bit_mode);

// The rules for bytes after the first, split as the kernels split the fields;
// none of them touches total_samples (the scan paths book it).
void monte_carlo(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
// counts, sum and sum_squares of byte samples.
void byte_histogram(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
// sum_products and last_sample of byte samples.
void serial_bytes(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);
// Every field that bit samples change: counts[1], the three sums, last_sample.
void bits(Accumulators& acc, const std::uint8_t* data, std::uint64_t length);

// Every rule of the mode over one buffer, as scan_buffer applies them.
void scan_buffer(Accumulators& acc, const std::uint8_t* data, std::uint64_t length, bool bit_mode);

// A whole input as a scan path sees it: first byte, samples booked, the rest.
Accumulators scan_input(const std::uint8_t* data, std::uint64_t length, bool bit_mode);

}  // namespace rngscan::reference

namespace rngscan {

// Field-by-field equality; only the mc_group slots in use are compared.
// Names the first field that differs.
std::string decimal(Total value);

::testing::AssertionResult same_accumulators(const Accumulators& expected,
                                             const Accumulators& actual);

}  // namespace rngscan
