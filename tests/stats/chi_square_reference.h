// compute_chi_square_probability with its log-space series as first written,
// every log-gamma built inside the loop: the yardstick the program's form
// must match bit for bit. The rest (the normal integral, the direct series)
// is the program's own.
#pragma once

namespace rngscan::reference {

double chi_square_probability(double chi_square, bool bit_mode);

}  // namespace rngscan::reference
