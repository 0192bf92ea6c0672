#include "input/file_stamp.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace rngscan {

namespace {

// timespec has no operator==, so both fields are compared; times within one second differ only in
// tv_nsec.
bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileStamp file_stamp(const struct stat& status) {
    return FileStamp{status.st_size, status.st_mtim, status.st_ctim};
}

bool file_changed(int fd, const FileStamp& opened) {
    return !file_change(fd, opened).empty();
}

// The size first: it says the most. A write in place moves the times alone,
// a chmod or a rename the inode change time alone.
std::string file_change(int fd, const FileStamp& opened) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return std::strerror(errno);
    }
    const FileStamp now = file_stamp(status);
    if (now.size != opened.size) {
        return "size " + std::to_string(opened.size) + " -> " + std::to_string(now.size);
    }
    if (!same_time(now.modified, opened.modified)) {
        return "modification time";
    }
    if (!same_time(now.changed, opened.changed)) {
        return "inode change time";
    }
    return {};
}

}  // namespace rngscan
