// The reader that `cat FILE | rngscan` is held against: it enlarges its
// standard input pipe as far as /proc/sys/fs/pipe-max-size allows, reads
// standard input to its end into one buffer, discards it and prints the byte
// count. `--keep-size` leaves the pipe as it is, to show what enlarging it
// gains; `--show-size` tells the pipe's size on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr const char* PIPE_MAX_SIZE_PATH = "/proc/sys/fs/pipe-max-size";
// The read length when standard input is not a pipe.
constexpr std::size_t FILE_READ_SIZE = std::size_t{1} << 20;

long pipe_max_size() {
    std::ifstream in(PIPE_MAX_SIZE_PATH);
    long size = 0;
    in >> size;
    return in ? size : 0;
}

// The pipe's size after asking for the largest one allowed and, on each
// refusal (an unprivileged user past pipe-user-pages-soft is refused large
// sizes), for half as much; 0 when fd is not a pipe.
long enlarge_pipe(int fd) {
    const long current = fcntl(fd, F_GETPIPE_SZ);
    if (current <= 0) {
        return 0;
    }
    for (long request = pipe_max_size(); request > current; request /= 2) {
        if (fcntl(fd, F_SETPIPE_SZ, request) >= 0) {
            break;
        }
    }
    return fcntl(fd, F_GETPIPE_SZ);
}

}  // namespace

int main(int argc, char** argv) {
    bool enlarge = true;
    bool show_size = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep-size") == 0) {
            enlarge = false;
        } else if (std::strcmp(argv[i], "--show-size") == 0) {
            show_size = true;
        } else {
            std::fputs("usage: pipe_read_baseline [--keep-size] [--show-size] < INPUT\n", stderr);
            return 2;
        }
    }
    const long pipe_size = enlarge ? enlarge_pipe(STDIN_FILENO) : fcntl(STDIN_FILENO, F_GETPIPE_SZ);
    if (show_size) {
        std::fprintf(stderr, "pipe size: %ld bytes\n", pipe_size > 0 ? pipe_size : 0);
    }
    // One read can take no more than the pipe holds.
    std::vector<unsigned char> buffer(pipe_size > 0 ? static_cast<std::size_t>(pipe_size)
                                                    : FILE_READ_SIZE);
    unsigned long long total = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n > 0) {
            total += static_cast<unsigned long long>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            std::perror("read");
            return 1;
        }
    }
    std::printf("%llu\n", total);
    return 0;
}
