/*
 * Draws a picture completely as SVG text in memory and then passes that text to one shared writer,
 * so the target path is not touched until the drawing is done.
 */
#include "report/svg_pictures.h"

#include <string>

#include "report/histogram_svg.h"
#include "report/picture_file.h"
#include "report/segment_svg.h"
#include "report/svg_writer.h"

namespace rngscan {

namespace {

bool write_text_file(const char* path, const std::string& text) {
    // Fails before a PictureFile is made; the callers have already built the text by then.
    if (path == nullptr) {
        return false;
    }
    PictureFile file(path);
    return file.put_in_place(text);
}

}  // namespace

// A name passes through readable_text, so the drawing code receives valid UTF-8 without control
// characters.
std::string picture_input_name(const char* input_name) {
    return input_name == nullptr ? "standard input" : svg::readable_text(input_name);
}

bool write_segment_picture(const char* path, const SegmentPicture& picture,
                           const char* input_name) {
    return write_text_file(path, segment_svg(picture, picture_input_name(input_name)));
}

bool write_doubling_picture(const char* path, const std::vector<DoublingFigure>& figures,
                            bool bit_mode, const char* input_name) {
    return write_text_file(path, doubling_svg(figures, bit_mode, picture_input_name(input_name)));
}

bool write_histogram_picture(const char* path, const Accumulators& acc, bool bit_mode,
                             const char* input_name) {
    return write_text_file(path, histogram_svg(acc, bit_mode, picture_input_name(input_name)));
}

}  // namespace rngscan
