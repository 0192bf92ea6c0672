#include "input/pipe_size.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "input/small_file.h"

namespace rngscan {

void enlarge_pipe(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return;
    }
    const std::optional<std::string> limit = read_small_file("/proc/sys/fs/pipe-max-size");
    long size = limit ? std::strtol(limit->c_str(), nullptr, 10) : 0;
    const long current = fcntl(fd, F_GETPIPE_SZ);
    // The per-user budget of pipe pages may refuse the largest size; a
    // smaller one may still be allowed.
    for (; size > current && size > 0; size /= 2) {
        if (fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) {
            return;
        }
    }
}

}  // namespace rngscan
