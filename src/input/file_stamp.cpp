/*
 * Condenses an fstat result into a size and two times, and later compares a fresh one with it.
 */
#include "input/file_stamp.h"

#include <sys/stat.h>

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
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return true;
    }
    const FileStamp now = file_stamp(status);
    return now.size != opened.size || !same_time(now.modified, opened.modified) ||
           !same_time(now.changed, opened.changed);
}

}  // namespace rngscan
