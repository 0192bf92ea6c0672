#include "report/progress_line.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>

namespace rngscan {

namespace {

using Clock = std::chrono::steady_clock;

// A scan over in about a second shows nothing; a longer one is redrawn often
// enough to look live and seldom enough to cost nothing.
constexpr auto FIRST_DRAW_AFTER = std::chrono::seconds(1);
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(250);

// A line is drawn from the start of the terminal's line and clears what a
// longer one before it left; erasing is the same with no text between.
constexpr std::string_view CARRIAGE_RETURN = "\r";
constexpr std::string_view ERASE_TO_END = "\033[K";
constexpr std::string_view ERASE_LINE = "\r\033[K";

// A terminal that reports no size (a pseudo-terminal nobody sized) is taken
// to be this wide.
constexpr int DEFAULT_WIDTH = 80;

// The thread formats one short line at a time; a size set here does not follow
// the process's stack limit, which may be far smaller (ulimit -s).
constexpr std::size_t PROGRESS_STACK_SIZE = std::size_t{128} << 10;

// Sizes from bytes up; 2^64 bytes is 16 EiB, so the last unit always fits.
constexpr const char* UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
constexpr int UNIT_COUNT = static_cast<int>(std::size(UNITS));

// Time left is shown up to 99:59:59; beyond that a slow start says little.
constexpr double MAX_SECONDS_LEFT = 100.0 * 3600.0;

// `value` bytes in the largest unit that keeps the printed number under 1024:
// whole bytes, or one decimal in KiB and up.
std::string human_bytes(double value) {
    int unit = 0;
    while (unit + 1 < UNIT_COUNT && value >= (unit == 0 ? 1023.5 : 1023.95)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, UNITS[unit]);
    return text;
}

std::string clock_text(double seconds) {
    const auto whole = static_cast<unsigned>(std::ceil(seconds));
    const unsigned hours = whole / 3600;
    const unsigned minutes = whole / 60 % 60;
    const unsigned rest = whole % 60;
    char text[32];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u", minutes, rest);
    }
    return text;
}

// One write(2), so that the line never reaches the terminal in pieces. A short
// or failed write leaves nothing to do: the next draw starts the line afresh.
void write_line(std::string_view text) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    static_cast<void>(written);
}

int terminal_width() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return DEFAULT_WIDTH;
    }
    return size.ws_col;
}

}  // namespace

// What the thread and the pauses share, under `lock`.
struct ProgressLine::State {
    std::mutex lock;
    std::condition_variable stopping_set;
    bool stopping = false;
    bool shown = false;   // a line is on the terminal
    unsigned pauses = 0;  // ProgressPause objects alive while the thread runs
    std::uint64_t input_size = 0;
    bool output_on_line = false;  // standard output is the line's terminal
    Clock::time_point started;
    pthread_t thread{};
    // Read without the lock, so that a pause with no thread costs one load.
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> bytes{0};  // scanned so far
};

namespace {

using State = ProgressLine::State;

// Called with the lock held, so that a pause never finds a line half drawn.
void draw_line(State& state) {
    const double seconds = std::chrono::duration<double>(Clock::now() - state.started).count();
    const std::uint64_t bytes = state.bytes.load(std::memory_order_relaxed);
    std::string line(CARRIAGE_RETURN);
    line += progress_text(bytes, seconds, state.input_size, terminal_width());
    line += ERASE_TO_END;
    write_line(line);
    state.shown = true;
}

void erase_if_shown(State& state) {
    if (state.shown) {
        write_line(ERASE_LINE);
        state.shown = false;
    }
}

void* run_progress(void* line_state) {
    State& state = *static_cast<State*>(line_state);
    std::unique_lock<std::mutex> held(state.lock);
    Clock::time_point next = state.started + FIRST_DRAW_AFTER;
    while (!state.stopping_set.wait_until(held, next, [&] { return state.stopping; })) {
        if (state.pauses == 0) {
            draw_line(state);
        }
        next = Clock::now() + REDRAW_EVERY;
    }
    return nullptr;
}

// The same terminal: the same device, whatever descriptors lead to it.
bool output_on_line_terminal() {
    struct stat output {};
    struct stat error {};
    return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
           S_ISCHR(output.st_mode) && S_ISCHR(error.st_mode) && output.st_rdev == error.st_rdev;
}

bool progress_wanted() {
    const char* setting = std::getenv(PROGRESS_VARIABLE);
    return isatty(STDERR_FILENO) == 1 && (setting == nullptr || std::strcmp(setting, "0") != 0);
}

}  // namespace

std::string progress_text(std::uint64_t bytes, double seconds, std::uint64_t size, int width) {
    std::string text = "Read " + human_bytes(static_cast<double>(bytes));
    if (size > 0) {
        // 100% only once every byte is in; a share just short of it stays 99.
        const int percent = bytes >= size
                                ? 100
                                : std::min(99, static_cast<int>(100.0 * static_cast<double>(bytes) /
                                                                static_cast<double>(size)));
        text +=
            " of " + human_bytes(static_cast<double>(size)) + " (" + std::to_string(percent) + "%)";
    }
    // Not for a time of zero, a negative one or NaN: no rate can be told.
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
    if (seconds > 0 && std::isfinite(rate)) {
        text += " at " + human_bytes(rate) + "/s";
        if (size > 0 && rate > 0) {
            const double left = bytes >= size ? 0.0 : static_cast<double>(size - bytes) / rate;
            if (left < MAX_SECONDS_LEFT) {
                text += ", " + clock_text(left) + " left";
            }
        }
    }
    const std::size_t room = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
    if (text.size() > room) {
        text.resize(room);
    }
    return text;
}

ProgressLine::ProgressLine() : state_(std::make_unique<State>()) {}

ProgressLine::~ProgressLine() {
    stop();
}

void ProgressLine::on_bytes(std::uint64_t bytes) {
    state_->bytes.store(bytes, std::memory_order_relaxed);
}

void ProgressLine::start(std::uint64_t input_size) {
    State& state = *state_;
    if (state.running.load() || !progress_wanted()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> held(state.lock);
        state.stopping = false;
        state.shown = false;
        state.input_size = input_size;
        state.output_on_line = output_on_line_terminal();
        state.started = Clock::now();
    }
    // A new thread starts with its creator's signal mask: created with every
    // signal blocked, it never takes SIGINT, SIGTERM or SIGUSR1 from the
    // thread that handles them, not even before its first instruction.
    sigset_t every_signal;
    sigset_t previous;
    sigfillset(&every_signal);
    pthread_sigmask(SIG_SETMASK, &every_signal, &previous);
    pthread_attr_t attributes;
    const bool have_attributes = pthread_attr_init(&attributes) == 0;
    const bool sized =
        have_attributes && pthread_attr_setstacksize(&attributes, PROGRESS_STACK_SIZE) == 0;
    const bool created =
        pthread_create(&state.thread, sized ? &attributes : nullptr, run_progress, &state) == 0;
    if (have_attributes) {
        pthread_attr_destroy(&attributes);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    state.running.store(created);
}

void ProgressLine::stop() {
    State& state = *state_;
    if (!state.running.load()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> held(state.lock);
        state.stopping = true;
        state.stopping_set.notify_one();
    }
    pthread_join(state.thread, nullptr);
    const std::lock_guard<std::mutex> held(state.lock);
    erase_if_shown(state);
    state.running.store(false);
}

ProgressPause::ProgressPause(ProgressLine* line, PausedFor writer) {
    if (line == nullptr || !line->state_->running.load()) {
        return;
    }
    State& state = *line->state_;
    const std::lock_guard<std::mutex> held(state.lock);
    if (writer == PausedFor::standard_output && !state.output_on_line) {
        return;
    }
    ++state.pauses;
    erase_if_shown(state);
    engaged_ = &state;
}

ProgressPause::~ProgressPause() {
    if (engaged_ != nullptr) {
        const std::lock_guard<std::mutex> held(engaged_->lock);
        --engaged_->pauses;
    }
}

}  // namespace rngscan
