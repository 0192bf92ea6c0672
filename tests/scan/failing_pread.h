// A pread that fails on purpose: linked into a test program of its own, it
// stands in for the C library's, so that a scan meets the errors of a file
// system without a scan of its own being slowed or changed.
#pragma once

namespace rngscan::testing_support {

// The next `count` preads of descriptor `fd` fail with `error`, every other
// one (a failure, a read, a failure, ...); then pread reads as before.
void fail_preads(int fd, int error, int count);

// Failures still to come.
int preads_left_to_fail();

}  // namespace rngscan::testing_support
