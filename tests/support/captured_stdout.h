// What a piece of code writes on standard output, caught at the descriptor,
// so that printf, puts and fwrite to stdout are all seen, in their order.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace rngscan::testing_support {

// Runs `write` with file descriptor 1 pointed at a temporary file and returns
// what it wrote.
template <typename Write>
std::string captured_stdout(Write write) {
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    write();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(capture);
    return text;
}

}  // namespace rngscan::testing_support
