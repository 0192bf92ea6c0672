#include "stats/chi_square_probability.h"

namespace rngscan {

double compute_chi_square_probability(double, bool) { return 1.0; }  // TODO

}  // namespace rngscan
