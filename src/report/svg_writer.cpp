/*
 * Builds SVG by appending elements to a string the caller owns. begin_document opens the root, the
 * drawing functions add to it in painting order, and end_document closes it; begin_clipped and
 * end_group must pair up in between. Coordinates pass through append_coordinate and number, which
 * keep them finite and short, and shapes with non-finite points are left out beforehand. Text
 * content is escaped, but attribute strings are copied as they are. No font is measured: layout
 * rests on estimated character widths.
 */
#include "report/svg_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rngscan::svg {

namespace {

// Coordinates are written to a hundredth of a pixel, and kept within this
// distance of the picture so that a value far off the axes stays short.
constexpr int COORDINATE_DECIMALS = 2;
constexpr double COORDINATE_LIMIT = 1e5;
// Bounds the text number can produce: a sign, 309 digits, the point and 17 decimals make 328
// characters, which fit NUMBER_BUFFER. Raising it means checking the buffer again.
constexpr int MAX_DECIMALS = 17;
// A fixed-point double: up to 309 integral digits, sign, point, decimals.
constexpr std::size_t NUMBER_BUFFER = 340;

constexpr double TICK_LENGTH = 5.0;
constexpr double X_LABEL_GAP = 17.0;  // from the frame's bottom to the labels' baseline
constexpr double X_TITLE_GAP = 36.0;  // ... to the title's baseline
constexpr double Y_LABEL_GAP = 8.0;   // from the frame's left to the labels' end
constexpr double LABEL_RAISE = 4.0;   // puts a label's middle at its tick
constexpr double SWATCH_LENGTH = 24.0;
constexpr double SWATCH_GAP = 6.0;
constexpr std::string_view FRAME_STYLE = R"(fill="none" stroke="#333333" stroke-width="1")";
constexpr std::string_view GRID_STYLE = R"(stroke="#e4e4e4" stroke-width="1")";
constexpr std::string_view TICK_STYLE = R"(stroke="#333333" stroke-width="1")";
constexpr double Y_TITLE_CLEARANCE = 6.0;  // from the widest y label to the title's descent
constexpr double Y_TITLE_MIN_X = 14.0;     // the title's ascent stays on the page
constexpr double DESCENT = 0.25;           // of the font size, below the baseline
// Widths of a character in ems: DejaVu Sans, the usual sans-serif, has
// digits of 0.64 and most lower-case letters narrower.
constexpr double CHARACTER_WIDTH = 0.64;
// Bold glyphs are wider, so titles need their own estimate; with the regular one, heading would
// leave the input's name too much room.
constexpr double BOLD_CHARACTER_WIDTH = 0.72;
constexpr double LEGEND_GAP = 28.0;  // between one entry's label and the next swatch
constexpr double LEGEND_ROW = 16.0;
constexpr double HEADING_GAP = 24.0;  // between the title and the input's name
constexpr std::string_view INPUT_STYLE = R"(text-anchor="end" fill="#555555")";
constexpr std::string_view INPUT_PREFIX = "input: ";
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";     // U+2026

// Clamping comes before formatting, so an infinite value ends at the limit instead of turning into
// 0 in number. 123.456 is written as 123.46.
void append_coordinate(std::string& out, double value) {
    out += number(std::clamp(value, -COORDINATE_LIMIT, COORDINATE_LIMIT), COORDINATE_DECIMALS);
}

// Starts with a space, so calls can follow a tag name or one another directly. The name is not
// escaped.
void append_attribute(std::string& out, std::string_view name, double value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_coordinate(out, value);
    out += '"';
}

// `attributes` is finished markup such as fill="none", copied without escaping, so text from
// outside must not be passed here.
void append_attributes(std::string& out, std::string_view attributes) {
    if (!attributes.empty()) {
        out += ' ';
        out += attributes;
    }
}

// The length of the valid UTF-8 sequence at the front of `text` (no
// overlong forms, no surrogates, nothing past U+10FFFF), 0 when there is none.
std::size_t sequence_length(std::string_view text) {
    // `text` must not be empty, as the first byte is read unchecked. The cast keeps bytes from
    // 0x80 up from turning negative where char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
    // characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range is narrowed for certain leads: ED A0 80 would be a surrogate and
        // is refused because A0 is above 9F, and E0 80 80 is refused because 80 is below A0.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test has to come first, as it guards the read of the second byte and those in the
    // loop below.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Lets the shape functions drop a point that has no place, which number would otherwise put at 0
// if it were NaN.
bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void dot(std::string& out, Point at, double radius, std::string_view attributes) {
    out += "<circle";
    append_attribute(out, "cx", at.x);
    append_attribute(out, "cy", at.y);
    append_attribute(out, "r", radius);
    append_attributes(out, attributes);
    out += "/>\n";
}

}  // namespace

// Escapes both kinds of quote as well, so the result fits inside an attribute value, as for the
// clip id, and between tags. It works in a single pass, so the & of an inserted entity is not
// escaped again.
void append_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
}

// Counts the bytes that do not have the form 10xxxxxx, that is, one per UTF-8 sequence: a two-byte
// letter counts once. A combining mark counts as a character of its own.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

// An estimate from the character count alone: ten characters at size 12 give 10 * 12 * 0.64 =
// 76.8, or 86.4 in bold.
double text_width(std::string_view text, double font_size, bool bold) {
    return static_cast<double>(characters(text)) * font_size *
           (bold ? BOLD_CHARACTER_WIDTH : CHARACTER_WIDTH);
}

// Makes any bytes fit for an XML document. Each pass removes at least one byte, so the loop ends
// on any input.
std::string readable_text(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t length = sequence_length(text);
        const unsigned char c = static_cast<unsigned char>(text[0]);
        // A bad sequence loses one byte at a time, so C0 80 gives two replacement characters and a
        // valid character right after a stray byte is kept. Control characters are replaced too,
        // tab and newline included, because XML 1.0 forbids most of them.
        if (length == 0 || (length == 1 && (c < 0x20 || c == 0x7F))) {
            out += REPLACEMENT;
            text.remove_prefix(1);
        } else {
            out += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return out;
}

// `limit` counts characters, including the ellipsis, and the end of the text is what survives:
// abcdef with a limit of 4 becomes the ellipsis and def. The text should be valid UTF-8.
std::string shortened_front(std::string_view text, std::size_t limit) {
    std::size_t count = characters(text);
    if (count <= limit) {
        return std::string(text);
    }
    // Has to be settled before the loop, where limit - 1 would wrap around to a huge number.
    if (limit == 0) {
        return "";
    }
    // Drop characters from the front until the rest and the ellipsis fit.
    while (count > limit - 1) {
        text.remove_prefix(1);
        // Takes the continuation bytes away with their lead byte, so the cut does not fall inside
        // a character.
        while (!text.empty() && (static_cast<unsigned char>(text[0]) & 0xC0) == 0x80) {
            text.remove_prefix(1);
        }
        --count;
    }
    return std::string(ELLIPSIS) + std::string(text);
}

// Uses to_chars because its decimal point does not change with the locale; a comma would break the
// coordinates.
std::string number(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "0";
    }
    char buffer[NUMBER_BUFFER];
    const int places = std::clamp(decimals, 0, MAX_DECIMALS);
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    std::string text(buffer, r.ptr);
    // A value that rounds to zero is written without its sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

void begin_document(std::string& out, double width, double height, std::string_view title) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    append_attribute(out, "width", width);
    append_attribute(out, "height", height);
    out += " viewBox=\"0 0 ";
    append_coordinate(out, width);
    out += ' ';
    append_coordinate(out, height);
    // Text without its own font-size inherits this 12. The width estimates use FONT_SIZE, so the
    // two have to agree.
    out += "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>";
    append_escaped(out, title);
    out += "</title>\n";
    // The white background has to be the first shape, since SVG paints in document order and it
    // would cover anything drawn earlier.
    rect(out, Box{0.0, 0.0, width, height}, R"(fill="#ffffff")");
}

void end_document(std::string& out) {
    out += "</svg>\n";
}

// Puts the title at the left and the input's name, right-aligned, at `right` on the same baseline.
// The title is not shortened; the name gives way.
void heading(std::string& out, Point at, double right, std::string_view title,
             std::string_view input) {
    text(out, at, title, R"(font-size="15" font-weight="bold")");
    const double room = right - at.x - text_width(title, TITLE_FONT_SIZE, true) - HEADING_GAP;
    const double per_character = FONT_SIZE * CHARACTER_WIDTH;
    // How many characters of the name fit once the prefix is counted: with 300 of room and a
    // FONT_SIZE of 12, floor(300 / 7.68) = 39, less 7 for the prefix, leaves 32.
    const double fit = std::floor(room / per_character) - static_cast<double>(INPUT_PREFIX.size());
    // Without room for a single character the name is dropped, and the cast to an unsigned size
    // below does not meet a negative value.
    if (fit < 1.0) {
        return;
    }
    text(out, {right, at.y},
         std::string(INPUT_PREFIX) + shortened_front(input, static_cast<std::size_t>(fit)),
         INPUT_STYLE);
}

void line(std::string& out, Point from, Point to, std::string_view attributes) {
    if (!finite(from) || !finite(to)) {
        return;
    }
    out += "<line";
    append_attribute(out, "x1", from.x);
    append_attribute(out, "y1", from.y);
    append_attribute(out, "x2", to.x);
    append_attribute(out, "y2", to.y);
    append_attributes(out, attributes);
    out += "/>\n";
}

void rect(std::string& out, const Box& box, std::string_view attributes) {
    boxes(out, {box}, attributes);
}

// Joins all boxes into one path, so a long list costs one element and one set of attributes. Boxes
// with a non-finite value are skipped, and if none remains nothing is written.
void boxes(std::string& out, const std::vector<Box>& list, std::string_view attributes) {
    std::string d;
    for (const Box& b : list) {
        if (!finite({b.x, b.y}) || !finite({b.width, b.height})) {
            continue;
        }
        // Each box is a closed subpath with relative sides: x 10, y 20, width 5 and height 30 give
        // M10.00,20.00h5.00v30.00h-5.00z.
        d += d.empty() ? "M" : " M";
        append_coordinate(d, b.x);
        d += ',';
        append_coordinate(d, b.y);
        d += 'h';
        append_coordinate(d, b.width);
        d += 'v';
        append_coordinate(d, b.height);
        d += 'h';
        append_coordinate(d, -b.width);
        d += 'z';
    }
    if (d.empty()) {
        return;
    }
    out += "<path d=\"" + d + '"';
    append_attributes(out, attributes);
    out += "/>\n";
}

// Splits the points into runs of finite ones and draws each run by itself, so a missing value
// leaves a gap instead of a false connection. Five points with a non-finite third give two lines
// of two points.
void polyline(std::string& out, const std::vector<Point>& points, std::string_view attributes) {
    std::size_t i = 0;
    while (i < points.size()) {
        if (!finite(points[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < points.size() && finite(points[end])) {
            ++end;
        }
        // A run of one point has no line to draw; markers can show such a point.
        if (end - i > 1) {
            out += "<polyline fill=\"none\" points=\"";
            for (std::size_t k = i; k < end; ++k) {
                if (k > i) {
                    out += ' ';
                }
                append_coordinate(out, points[k].x);
                out += ',';
                append_coordinate(out, points[k].y);
            }
            out += '"';
            append_attributes(out, attributes);
            out += "/>\n";
        }
        // `end` is either the end of the list or a non-finite point, which the next pass skips.
        i = end;
    }
}

void markers(std::string& out, const std::vector<Point>& points, double radius,
             std::string_view attributes) {
    for (const Point p : points) {
        if (finite(p)) {
            dot(out, p, radius, attributes);
        }
    }
}

void text(std::string& out, Point at, std::string_view content, std::string_view attributes) {
    out += "<text";
    append_attribute(out, "x", at.x);
    append_attribute(out, "y", at.y);
    append_attributes(out, attributes);
    out += '>';
    append_escaped(out, content);
    out += "</text>\n";
}

// Rotates by -90 degrees about the anchor itself, so `at` stays the text's position and it reads
// upwards. `attributes` must not hold a transform of its own, as an XML element may not repeat an
// attribute.
void vertical_text(std::string& out, Point at, std::string_view content,
                   std::string_view attributes) {
    std::string turned = "transform=\"rotate(-90 ";
    append_coordinate(turned, at.x);
    turned += ' ';
    append_coordinate(turned, at.y);
    turned += ")\"";
    append_attributes(turned, attributes);
    text(out, at, content, turned);
}

// `at` is the left end of the label's baseline row; the swatch is raised to run level with the
// middle of the letters.
void legend_entry(std::string& out, Point at, std::string_view swatch, std::string_view label) {
    line(out, {at.x, at.y - LABEL_RAISE}, {at.x + SWATCH_LENGTH, at.y - LABEL_RAISE}, swatch);
    text(out, {at.x + SWATCH_LENGTH + SWATCH_GAP, at.y}, label, "");
}

void legend(std::string& out, Point at, double right, const std::vector<LegendItem>& items) {
    Point next = at;
    for (const LegendItem& item : items) {
        const double width = SWATCH_LENGTH + SWATCH_GAP + text_width(item.label, FONT_SIZE);
        // The first entry of a row is placed even when it is too wide, or it would move down
        // without end in sight of a fit. From x 50 to 300 with labels 100 wide, an entry takes
        // 130, the next would start at 208 and end at 338, so it wraps.
        if (next.x > at.x && next.x + width > right) {
            next = {at.x, next.y + LEGEND_ROW};
        }
        legend_entry(out, next, item.swatch, item.label);
        next.x += width + LEGEND_GAP;
    }
}

// Everything appended until end_group is cut off at the frame. The id links the group to its clip
// path, so it must differ from the others in the same document.
void begin_clipped(std::string& out, std::string_view id, const Frame& frame) {
    out += "<clipPath id=\"";
    append_escaped(out, id);
    out += "\"><rect";
    append_attribute(out, "x", frame.left);
    append_attribute(out, "y", frame.top);
    append_attribute(out, "width", frame.width);
    append_attribute(out, "height", frame.height);
    out += "/></clipPath>\n<g clip-path=\"url(#";
    append_escaped(out, id);
    out += ")\">\n";
}

void end_group(std::string& out) {
    out += "</g>\n";
}

// Tick positions are picture coordinates, already scaled by the caller. The frame is drawn after
// the grid so that grid lines at its edges do not paint over it.
void axes(std::string& out, const Frame& frame, const std::vector<Tick>& x_ticks,
          const std::vector<Tick>& y_ticks, std::string_view x_title, std::string_view y_title) {
    for (const Tick& t : x_ticks) {
        line(out, {t.position, frame.top}, {t.position, frame.bottom()}, GRID_STYLE);
        line(out, {t.position, frame.bottom()}, {t.position, frame.bottom() + TICK_LENGTH},
             TICK_STYLE);
        text(out, {t.position, frame.bottom() + X_LABEL_GAP}, t.label, R"(text-anchor="middle")");
    }
    for (const Tick& t : y_ticks) {
        line(out, {frame.left, t.position}, {frame.right(), t.position}, GRID_STYLE);
        line(out, {frame.left - TICK_LENGTH, t.position}, {frame.left, t.position}, TICK_STYLE);
        text(out, {frame.left - Y_LABEL_GAP, t.position + LABEL_RAISE}, t.label,
             R"(text-anchor="end")");
    }
    rect(out, Box{frame.left, frame.top, frame.width, frame.height}, FRAME_STYLE);
    if (!x_title.empty()) {
        text(out, {frame.left + frame.width * 0.5, frame.bottom() + X_TITLE_GAP}, x_title,
             R"(text-anchor="middle")");
    }
    double widest = 0.0;
    for (const Tick& t : y_ticks) {
        widest = std::fmax(widest, text_width(t.label, FONT_SIZE));
    }
    // Places the y title left of the widest label. The turned text has its descent on the right,
    // towards the labels, so this is subtracted too. With the frame at 70, labels 38.4 wide and a
    // FONT_SIZE of 12, that is 70 - 8 - 38.4 - 6 - 3 = 14.6; wider labels soon reach the minimum,
    // and the title may then touch them.
    const double title_x = std::fmax(
        Y_TITLE_MIN_X, frame.left - Y_LABEL_GAP - widest - Y_TITLE_CLEARANCE - DESCENT * FONT_SIZE);
    if (!y_title.empty()) {
        vertical_text(out, {title_x, frame.top + frame.height * 0.5}, y_title,
                      R"(text-anchor="middle")");
    }
}

}  // namespace rngscan::svg
