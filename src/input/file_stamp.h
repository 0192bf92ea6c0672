// Whether a named file changed between its opening and the end of its scan.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>

namespace rngscan {

// What fstat says of a file that moves whenever its bytes do: a write or a
// truncation sets both times, and a cut or an append changes the size. The
// bytes themselves are not compared: a pseudo-file's size says nothing of its
// length (0 in /proc, 4096 in /sys) but stays as it was.
struct FileStamp {
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

// The stamp of a file from its fstat result.
FileStamp file_stamp(const struct stat& status);

// Takes fstat again on the descriptor of the stamped file: true when the size
// or either time differs from `opened`, or when fstat fails.
bool file_changed(int fd, const FileStamp& opened);

// What file_changed found, for a message: "size 1000000 -> 1000001", else
// "modification time" or "inode change time", else the reason fstat failed;
// empty when nothing changed.
std::string file_change(int fd, const FileStamp& opened);

}  // namespace rngscan
