// The buffer of a pipe being read.
#pragma once

namespace rngscan {

// Enlarges the buffer of the pipe behind `fd` as far as the system lets an
// unprivileged process (fs.pipe-max-size), so that each read takes more.
// Does nothing to anything but a pipe; a refusal changes nothing.
void enlarge_pipe(int fd);

}  // namespace rngscan
