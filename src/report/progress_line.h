// A line on a terminal's standard error that shows how far a long scan has
// come, redrawn in place and erased before anything else is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scan/scan_sink.h"

namespace rngscan {

// The environment variable that turns the line off when set to "0".
constexpr const char* PROGRESS_VARIABLE = "RNGSCAN_PROGRESS";

// The line for `bytes` scanned in `seconds`, out of `size` bytes (0: not
// known): the bytes read, the mean rate, and for a known size the share done
// and the time left (m:ss, or h:mm:ss from an hour; left out when the rate
// gives none or it is 100 hours or more). Cut to `width` - 1 characters, so
// that it never reaches a terminal's last column and wraps.
std::string progress_text(std::uint64_t bytes, double seconds, std::uint64_t size, int width);

// The line of one scan, fed by the scan as a sink of the bytes it has put
// in order. Shown only when started on a terminal.
class ProgressLine final : public ScanSink {
  public:
    ProgressLine();
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Starts the progress thread when standard error is a terminal and
    // RNGSCAN_PROGRESS is not "0". `input_size`: the bytes to be scanned
    // when known (a named or redirected regular file), else 0. The line
    // shows the bytes scanned, first after about a second, then about four
    // times a second.
    void start(std::uint64_t input_size);
    // Stops the thread (at once, not at its next tick) and erases the line if
    // it is shown. Does nothing when no thread runs.
    void stop();

    void on_bytes(std::uint64_t bytes) override;

    struct State;

  private:
    friend class ProgressPause;
    std::unique_ptr<State> state_;
};

// Where the writer that holds a pause writes: standard error, the line's
// own terminal, or standard output, which is the same terminal or elsewhere.
enum class PausedFor { standard_error, standard_output };

// While one lives, the line is erased and not redrawn: held by whoever
// writes anything else (standard output or error) during the scan. Cheap
// when no line is shown; does nothing for a null line, nor for a write to a
// standard output that is not the line's terminal (a file, a pipe, another
// terminal), which leaves the line as it is.
class ProgressPause {
  public:
    explicit ProgressPause(ProgressLine* line, PausedFor writer = PausedFor::standard_error);
    ~ProgressPause();
    ProgressPause(const ProgressPause&) = delete;
    ProgressPause& operator=(const ProgressPause&) = delete;

  private:
    ProgressLine::State* engaged_ = nullptr;  // counted among the pauses of a running thread
};

}  // namespace rngscan
