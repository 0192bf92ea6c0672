// The file the picture of -g goes to. It is made before the scan, so that a
// path that cannot be written fails before anything is read, and the picture
// replaces the file at that path whole, or not at all.
#pragma once

#include <string>
#include <string_view>

namespace rngscan {

class PictureFile {
  public:
    // Makes a hidden temporary file (".NAME.XXXXXX") in the directory of
    // `path`, or, when `path` names something other than a regular file (a
    // device, a pipe, a symbolic link), opens it to be written in place.
    // error() says why neither could be done.
    explicit PictureFile(const char* path);
    // Discards the picture when it was not put in place.
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    bool ready() const { return fd_ >= 0; }
    // The errno of the call that failed; 0 when none did.
    int error() const { return error_; }

    // Writes `text` and renames the temporary file into place, with the
    // permissions a newly created file gets. False, with error() set and the
    // temporary file removed, when it cannot.
    bool put_in_place(std::string_view text);
    // Removes the temporary file, when there is one.
    void discard();

  private:
    std::string path_;
    std::string temporary_;  // empty when the file at path_ is written in place
    int fd_ = -1;
    int error_ = 0;
};

// Removes the temporary file of the picture being made, if any: for a
// signal handler that ends the process. Async-signal-safe.
void remove_unfinished_picture();

}  // namespace rngscan
