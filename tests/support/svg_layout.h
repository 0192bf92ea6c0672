// What a picture's own coordinates say about its layout: the boxes of its
// texts, estimated generously, and the rectangles and dots of a given style.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The number in attribute `name`, which follows a space; `missing` without it.
inline double attribute(const std::string& attributes, const std::string& name, double missing) {
    const std::size_t at = attributes.find(" " + name + "=\"");
    return at == std::string::npos ? missing : std::atof(attributes.c_str() + at + name.size() + 3);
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
    std::vector<TextBox> boxes;
    const std::string open = "<text ";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        const std::size_t content = svg.find('>', at) + 1;
        const std::string attributes = svg.substr(at + open.size() - 1, content - 1 - at);
        const std::string text = svg.substr(content, svg.find("</text>", content) - content);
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
    const std::size_t root = svg.find("<svg ");
    const std::string page = svg.substr(root, svg.find('>', root) - root);
    const double width = attribute(page, "width", 0.0);
    const double height = attribute(page, "height", 0.0);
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

// The elements named `tag` (without its '<'), each up to its first '>'.
inline std::vector<std::string> elements(const std::string& svg, const std::string& tag) {
    std::vector<std::string> found;
    const std::string open = "<" + tag + " ";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        found.push_back(svg.substr(at, svg.find('>', at) - at));
    }
    return found;
}

// The rectangles of every path whose attributes hold `style`.
inline std::vector<Rect> styled_rects(const std::string& svg, const std::string& style) {
    std::vector<Rect> rects;
    for (const std::string& path : elements(svg, "path")) {
        const std::size_t begin = path.find("d=\"") + 3;
        const std::size_t end = path.find('"', begin);
        if (path.find(style, end) == std::string::npos) {
            continue;
        }
        const std::string d = path.substr(begin, end - begin);
        for (std::size_t at = d.find('M'); at != std::string::npos; at = d.find('M', at + 1)) {
            Rect r{};
            if (std::sscanf(d.c_str() + at, "M%lf,%lfh%lfv%lf", &r.x, &r.y, &r.width, &r.height) ==
                4) {
                rects.push_back(r);
            }
        }
    }
    return rects;
}

// The centres of the circles filled with `fill`, in the order written.
inline std::vector<std::pair<double, double>> circles(const std::string& svg,
                                                      const std::string& fill) {
    std::vector<std::pair<double, double>> centres;
    for (const std::string& circle : elements(svg, "circle")) {
        if (has(circle, "fill=\"" + fill + "\"")) {
            centres.emplace_back(attribute(circle, "cx", 0.0), attribute(circle, "cy", 0.0));
        }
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
