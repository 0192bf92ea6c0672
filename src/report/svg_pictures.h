// The -g pictures written to a file: the segment map, the doublings, or
// the histogram. Each returns false when the file cannot be created,
// written or closed; the caller reports it.
#pragma once

#include <vector>

#include "core/accumulators.h"
#include "report/doubling_svg.h"
#include "report/segment_picture.h"

namespace rngscan {

bool write_segment_picture(const char* path, const SegmentPicture& picture);

// `figures` in the order read, each with chi_square_probability filled.
bool write_doubling_picture(const char* path, const std::vector<DoublingFigure>& figures,
                            bool bit_mode);

// `acc` as compute_statistics left it (counts[0] complete in bit mode).
bool write_histogram_picture(const char* path, const Accumulators& acc, bool bit_mode);

}  // namespace rngscan
