// What a picture's own coordinates say about its layout: the boxes of its
// texts, estimated generously, and the rectangles and dots of a given style.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace rngscan::testing_support {

struct TextBox {
    std::string text;  // as written, entities and all
    double left;
    double top;
    double right;
    double bottom;
};

struct Rect {
    double x;
    double y;
    double width;
    double height;
};

inline double attribute(const std::string& attributes, const std::string& name, double missing) {
    const std::regex pattern("(^|\\s)" + name + "=\"([-0-9.]+)");
    std::smatch m;
    return std::regex_search(attributes, m, pattern) ? std::atof(m[2].str().c_str()) : missing;
}

inline bool has(const std::string& attributes, const std::string& piece) {
    return attributes.find(piece) != std::string::npos;
}

// Characters as a reader sees them: an entity or a UTF-8 sequence is one.
inline std::size_t shown_characters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            i = text.find(';', i);
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            continue;
        }
        ++count;
    }
    return count;
}

// Every <text>'s box: 0.64 em a character (0.72 bold; DejaVu Sans' digits
// are 0.636), 0.8 em above the baseline and 0.25 below, turned for the
// texts rotated a quarter anticlockwise.
inline std::vector<TextBox> text_boxes(const std::string& svg) {
    const std::regex element("<text([^>]*)>([^<]*)</text>");
    std::vector<TextBox> boxes;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
         it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1];
        const std::string text = (*it)[2];
        const double size = attribute(attributes, "font-size", 12.0);
        const double per_character = has(attributes, "font-weight=\"bold\"") ? 0.72 : 0.64;
        const double length = static_cast<double>(shown_characters(text)) * size * per_character;
        const double x = attribute(attributes, "x", 0.0);
        const double y = attribute(attributes, "y", 0.0);
        double start = 0.0;  // along the text's direction, from its anchor
        if (has(attributes, "text-anchor=\"middle\"")) {
            start = -0.5 * length;
        } else if (has(attributes, "text-anchor=\"end\"")) {
            start = -length;
        }
        const double ascent = 0.8 * size;
        const double descent = 0.25 * size;
        if (has(attributes, "rotate(-90")) {
            boxes.push_back({text, x - ascent, y - start - length, x + descent, y - start});
        } else {
            boxes.push_back({text, x + start, y - ascent, x + start + length, y + descent});
        }
    }
    return boxes;
}

// Texts that overlap another or leave the page, one line each; empty when none do.
inline std::string text_layout_faults(const std::string& svg) {
    std::smatch m;
    std::regex_search(svg, m, std::regex("<svg[^>]*>"));
    const double width = attribute(m[0], "width", 0.0);
    const double height = attribute(m[0], "height", 0.0);
    const std::vector<TextBox> boxes = text_boxes(svg);
    std::string faults;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const TextBox& a = boxes[i];
        if (a.left < 0.0 || a.top < 0.0 || a.right > width || a.bottom > height) {
            faults += "\"" + a.text + "\" leaves the page\n";
        }
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const TextBox& b = boxes[j];
            if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) {
                faults += "\"" + a.text + "\" overlaps \"" + b.text + "\"\n";
            }
        }
    }
    return faults;
}

// The rectangles of every path whose attributes hold `style`.
inline std::vector<Rect> styled_rects(const std::string& svg, const std::string& style) {
    const std::regex element("<path d=\"([^\"]*)\"([^>]*)/>");
    const std::regex box("M([-0-9.]+),([-0-9.]+)h([-0-9.]+)v([-0-9.]+)");
    std::vector<Rect> rects;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
         it != std::sregex_iterator(); ++it) {
        if (!has((*it)[2], style)) {
            continue;
        }
        const std::string d = (*it)[1];
        for (auto b = std::sregex_iterator(d.begin(), d.end(), box); b != std::sregex_iterator();
             ++b) {
            rects.push_back({std::atof((*b)[1].str().c_str()), std::atof((*b)[2].str().c_str()),
                             std::atof((*b)[3].str().c_str()), std::atof((*b)[4].str().c_str())});
        }
    }
    return rects;
}

// The centres of the circles filled with `fill`, in the order written.
inline std::vector<std::pair<double, double>> circles(const std::string& svg,
                                                      const std::string& fill) {
    const std::regex element("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\"[^>]*fill=\"" + fill +
                             "\"");
    std::vector<std::pair<double, double>> centres;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
         it != std::sregex_iterator(); ++it) {
        centres.emplace_back(std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str()));
    }
    return centres;
}

// The frames of the panels, top to bottom: the unfilled dark rectangles.
inline std::vector<Rect> frames(const std::string& svg) {
    std::vector<Rect> found = styled_rects(svg, "fill=\"none\" stroke=\"#333333\"");
    std::sort(found.begin(), found.end(), [](const Rect& a, const Rect& b) { return a.y < b.y; });
    return found;
}

inline bool inside(const Rect& r, const Rect& frame) {
    return r.x >= frame.x && r.y >= frame.y && r.x + r.width <= frame.x + frame.width &&
           r.y + r.height <= frame.y + frame.height;
}

}  // namespace rngscan::testing_support
