#include "report/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <vector>

namespace rngscan {

namespace {

// The mode open(2) gives a new file before the umask takes its share.
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr const char* TEMPORARY_SUFFIX = ".XXXXXX";

// The temporary file a signal that ends the process must not leave behind.
std::atomic<const char*> unfinished{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// What the umask leaves of a new file's mode. Read before any thread starts:
// umask can only be read by setting it.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return NEW_FILE_MODE & ~mask;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// A rename would replace a device or a link with the picture: those are
// written through, as a shell's redirection would.
PictureFile::PictureFile(const char* path) : path_(path) {
    struct stat status {};
    if (lstat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
        fd_ = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, NEW_FILE_MODE);
        if (fd_ < 0) {
            error_ = errno;
        }
        return;
    }
    const std::size_t slash = path_.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    temporary_ = path_.substr(0, name_start) + "." + path_.substr(name_start) + TEMPORARY_SUFFIX;
    std::vector<char> pattern(temporary_.begin(), temporary_.end());
    pattern.push_back('\0');
    const mode_t mode = new_file_mode();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        temporary_.clear();
        return;
    }
    temporary_ = pattern.data();
    unfinished.store(temporary_.c_str());
    if (fchmod(fd_, mode) != 0) {
        error_ = errno;
        discard();
    }
}

PictureFile::~PictureFile() {
    discard();
}

bool PictureFile::put_in_place(std::string_view text) {
    if (fd_ < 0) {
        return false;
    }
    struct stat status {};
    // A regular file written through a link gets the picture alone.
    const bool cut = temporary_.empty() && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    bool written = (!cut || ftruncate(fd_, 0) == 0) && write_all(fd_, text);
    if (!written) {
        error_ = errno;
    }
    // A full disk or a failing device may show only at the close.
    if (close(fd_) != 0 && written) {
        error_ = errno;
        written = false;
    }
    fd_ = -1;
    if (written && !temporary_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0) {
        error_ = errno;
        written = false;
    }
    if (written) {
        unfinished.store(nullptr);
        temporary_.clear();
    }
    discard();
    return written;
}

void PictureFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unfinished.store(nullptr);
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void remove_unfinished_picture() {
    if (const char* path = unfinished.load(); path != nullptr) {
        unlink(path);
    }
}

}  // namespace rngscan
