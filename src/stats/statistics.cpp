#include "stats/statistics.h"

namespace rngscan {

Results compute_statistics(Accumulators&, bool) { return Results{}; }  // TODO

}  // namespace rngscan
