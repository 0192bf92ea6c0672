// What every written picture must be: XML that xmllint accepts, an SVG that
// rsvg-convert renders to a PNG, with no number that failed to be one and
// nothing fetched from outside the file.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/run_program.h"

namespace rngscan::testing_support {

inline bool tool_installed(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Empty when the text is sound, otherwise what is wrong with it.
inline std::string svg_text_faults(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string faults;
    if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos) {
        faults += "a NaN or an infinity is written; ";
    }
    bool external = false;
    for (const char* tag : {"<script", "<image", "<foreignobject", "<style", "href", "@import"}) {
        external = external || lower.find(tag) != std::string::npos;
    }
    for (std::size_t at = lower.find("url("); at != std::string::npos;
         at = lower.find("url(", at + 1)) {
        external = external || lower.compare(at + 4, 1, "#") != 0;
    }
    if (external) {
        faults += "refers outside the file or runs a script; ";
    }
    if (text.rfind("<?xml", 0) != 0 || text.find("</svg>") == std::string::npos) {
        faults += "not a whole SVG document; ";
    }
    return faults;
}

// xmllint and rsvg-convert on the file at `path`; empty when both accept it
// and the PNG is not empty.
inline std::string svg_file_faults(const TempDir& dir, const std::string& path) {
    std::string faults = svg_text_faults(read_file(path));
    if (std::system(("xmllint --noout '" + path + "' 2>&1").c_str()) != 0) {
        faults += "xmllint rejects it; ";
    }
    const std::string png = dir.file("picture.png");
    std::remove(png.c_str());
    if (std::system(("rsvg-convert -o '" + png + "' '" + path + "' 2>&1").c_str()) != 0) {
        faults += "rsvg-convert fails; ";
    } else if (read_file(png).empty()) {
        faults += "the PNG is empty; ";
    }
    return faults;
}

}  // namespace rngscan::testing_support
