// The README's shell blocks, and running one the way a reader would: with
// bash, in a directory of its own, stopping at the first command that fails.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace rngscan::testing_support {

struct FencedBlock {
    std::size_t offset;  // where the block's first line starts in the README
    std::string text;    // its lines, each ending in a newline
};

// Every block fenced by "```FENCE" and "```", in README order.
inline std::vector<FencedBlock> fenced_blocks(const std::string& readme, const std::string& fence) {
    std::vector<FencedBlock> blocks;
    const std::string opening = "```" + fence + "\n";
    std::size_t at = 0;
    while ((at = readme.find(opening, at)) != std::string::npos) {
        if (at != 0 && readme[at - 1] != '\n') {
            at += opening.size();
            continue;
        }
        const std::size_t begin = at + opening.size();
        const std::size_t end = readme.find("\n```\n", begin - 1);
        if (end == std::string::npos) {
            break;
        }
        blocks.push_back({begin, readme.substr(begin, end + 1 - begin)});
        at = end + 1;
    }
    return blocks;
}

struct ShellResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `script` with `bash -e` in `directory`, with `path_before` put in front
// of PATH when it is not empty.
inline ShellResult run_shell(const std::string& script, const std::string& directory,
                             const std::string& path_before = "") {
    TempDir scratch;
    write_file(scratch.file("script.sh"), script);
    const std::string path = path_before.empty() ? "" : "PATH='" + path_before + "':\"$PATH\" ";
    const std::string command = "cd '" + directory + "' && " + path + "bash -e '" +
                                scratch.file("script.sh") + "' >'" + scratch.file("out") + "' 2>'" +
                                scratch.file("err") + "'";
    const int raw = std::system(command.c_str());
    ShellResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(scratch.file("out"));
    result.err = read_file(scratch.file("err"));
    return result;
}

}  // namespace rngscan::testing_support
