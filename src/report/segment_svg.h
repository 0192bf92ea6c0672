// The picture of the segment map: each segment's entropy along the input,
// against what random data of the segment's size gives, and its chi-square
// probability with both tails on logarithmic scales.
#pragma once

#include <string>
#include <string_view>

#include "report/segment_picture.h"

namespace rngscan {

// `input` names the input, as it is to be shown.
std::string segment_svg(const SegmentPicture& picture, std::string_view input);

}  // namespace rngscan
