// The pieces of an SVG text, appended to the document being built: escaped
// text, numbers in the C locale, the shapes the pictures use, and axes with
// ticks. Attribute strings are the pictures' own constants, copied as given;
// every number and text passes through the writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rngscan::svg {

struct Point {
    double x;
    double y;
};

struct Box {
    double x;  // left
    double y;  // top
    double width;
    double height;
};

// The area inside a picture's axes.
struct Frame {
    double left;
    double top;
    double width;
    double height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// A tick at `position`, in pixels along its axis.
struct Tick {
    double position;
    std::string label;
};

// Appends `text` with the five XML special characters as entities.
void append_escaped(std::string& out, std::string_view text);

// The pictures' font sizes: the document's, and the titles'.
constexpr double FONT_SIZE = 12.0;
constexpr double TITLE_FONT_SIZE = 15.0;

// Characters of `text`, counting a UTF-8 sequence as one.
std::size_t characters(std::string_view text);
// A generous width of `text` in the pictures' sans-serif font, wider than
// nearly every run of its glyphs, so that what the layout keeps apart stays
// apart whatever font renders it.
double text_width(std::string_view text, double font_size, bool bold = false);
// `text` as valid UTF-8 fit for XML: a byte that begins no valid sequence,
// and a control character, become U+FFFD. File names may hold either.
std::string readable_text(std::string_view text);
// `text` cut to at most `limit` characters, from the front, with an
// ellipsis in front when it is cut: the end of a path says most.
std::string shortened_front(std::string_view text, std::size_t limit);

// `value` with `decimals` decimals (0 to 17), in the C locale whatever the
// program's locale. A NaN or an infinity becomes 0: the pictures leave such
// values out, and this keeps the file valid if one slips through.
std::string number(double value, int decimals);

// The root element (with a white background and the title as the
// document's <title>) and its end.
void begin_document(std::string& out, double width, double height, std::string_view title);
void end_document(std::string& out);

// The picture's title at `at`, and after it, as far as `right`, the name of
// its input (shortened from the front to fit).
void heading(std::string& out, Point at, double right, std::string_view title,
             std::string_view input);

void line(std::string& out, Point from, Point to, std::string_view attributes);
void rect(std::string& out, const Box& box, std::string_view attributes);
// Many rectangles as one path; boxes with a non-finite coordinate are left out.
void boxes(std::string& out, const std::vector<Box>& boxes, std::string_view attributes);
// A polyline through the points, broken where a point has a non-finite
// coordinate; a run of a single point draws nothing (markers show it).
void polyline(std::string& out, const std::vector<Point>& points, std::string_view attributes);
// A circle at every point with finite coordinates.
void markers(std::string& out, const std::vector<Point>& points, double radius,
             std::string_view attributes);
void text(std::string& out, Point at, std::string_view content, std::string_view attributes);
// Text turned a quarter anticlockwise about `at`, reading upwards.
void vertical_text(std::string& out, Point at, std::string_view content,
                   std::string_view attributes);

// A legend entry: a short stroke drawn with `swatch` (stroke attributes)
// starting at `at`, its label after it.
void legend_entry(std::string& out, Point at, std::string_view swatch, std::string_view label);

// Starts a group whose drawing is clipped to `frame` (clip `id`, unique in
// the document), so that values beyond the axes' range stop at the frame.
void begin_clipped(std::string& out, std::string_view id, const Frame& frame);
void end_group(std::string& out);

// Legend entries side by side from `at`, in rows from there downwards
// when the next one would pass `right`.
struct LegendItem {
    std::string_view swatch;
    std::string label;
};
void legend(std::string& out, Point at, double right, const std::vector<LegendItem>& items);

// The frame, grid lines, ticks and their labels, and the axis titles; the
// y title stands clear of the widest y label.
void axes(std::string& out, const Frame& frame, const std::vector<Tick>& x_ticks,
          const std::vector<Tick>& y_ticks, std::string_view x_title, std::string_view y_title);

}  // namespace rngscan::svg
