// The -g pictures written to a file: the segment map, the doublings, or
// the histogram, each put in place whole (see PictureFile). Each returns
// false when the file cannot be created, written or closed; the caller
// reports it. `input_name` is the file named on the command line, null for
// standard input.
#pragma once

#include <string>
#include <vector>

#include "core/accumulators.h"
#include "report/doubling_svg.h"
#include "report/segment_picture.h"

namespace rngscan {

// How a picture names its input: the file name as given, in valid UTF-8;
// standard input (`input_name` null) has none.
std::string picture_input_name(const char* input_name);

bool write_segment_picture(const char* path, const SegmentPicture& picture, const char* input_name);

// `figures` in the order read, each with chi_square_probability filled.
bool write_doubling_picture(const char* path, const std::vector<DoublingFigure>& figures,
                            bool bit_mode, const char* input_name);

// `acc` as compute_statistics left it (counts[0] complete in bit mode).
bool write_histogram_picture(const char* path, const Accumulators& acc, bool bit_mode,
                             const char* input_name);

}  // namespace rngscan
