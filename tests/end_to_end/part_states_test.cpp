// Parts and states end to end: the states of parts made apart (by --part on
// the named file, by --offset on a pipe), merged in any order, give the
// report of one pass over the whole input byte for byte, in every form and
// with its exit status; and every way states fail to tile the input, or
// cannot be read, is refused with status 2 and no report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

// Long enough for every test of -e to have matrices and blocks to merge,
// short enough for 64 parts of a few kilobytes.
constexpr std::uint64_t INPUT_SIZE = 300007;

// A part of the whole input: bytes [offset, offset + length).
struct Cut {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// No cut inside the input falls on a multiple of 6 (a Monte Carlo group) or
// of 8 (a bit-mode byte's samples, the position counts' period).
std::uint64_t off_the_grid(std::uint64_t offset) {
    while (offset % 6 == 0 || offset % 8 == 0) {
        ++offset;
    }
    return offset;
}

// `parts` parts of the input, seeded. From three parts on, a part of one
// byte and an empty part right after it are among them (at the input's
// start for three).
std::vector<Cut> cuts(int parts, std::uint64_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> ends;
    if (parts >= 3) {
        std::uint64_t cut = 0;
        if (parts > 3) {
            cut = random() % (size - 16) + 1;
            while (off_the_grid(cut) != cut || off_the_grid(cut + 1) != cut + 1) {
                ++cut;
            }
            ends.push_back(cut);
        }
        ends.insert(ends.end(), {cut + 1, cut + 1});
    }
    while (ends.size() + 1 < static_cast<std::size_t>(parts)) {
        ends.push_back(off_the_grid(random() % (size - 16) + 1));
    }
    std::sort(ends.begin(), ends.end());
    ends.push_back(size);
    std::vector<Cut> out;
    std::uint64_t begin = 0;
    for (const std::uint64_t end : ends) {
        out.push_back({begin, end - begin});
        begin = end;
    }
    return out;
}

// How a part's state is made: by --part on the named file, by --offset on
// a pipe or on a file of the part's bytes alone, by --state on the whole
// file; or by --offset, on pipes and files in turn.
enum class Made { part, piped, piece, whole, mixed };

// How the states reach --merge.
enum class Given { file_each, one_file, standard_input };

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

std::string range_word(const Cut& cut) {
    return std::to_string(cut.offset) + ":" + std::to_string(cut.length);
}

// The state line of a part; the run must succeed with nothing on standard error.
std::string state_of(Made made, const std::vector<std::string>& options, const std::string& path,
                     const std::string& bytes, const Cut& cut) {
    ProgramResult result;
    if (made == Made::part) {
        result = run_on_file(with({"--state", "--part", range_word(cut)}, options), path);
    } else if (made == Made::whole) {
        result = run_on_file(with({"--state"}, options), path);
    } else if (made == Made::piece) {
        const std::string piece = path + "." + std::to_string(cut.offset) + ".piece";
        write_file(piece, bytes.substr(cut.offset, cut.length));
        result =
            run_on_file(with({"--state", "--offset", std::to_string(cut.offset)}, options), piece);
    } else {
        result =
            run_piped(command(with({"--state", "--offset", std::to_string(cut.offset)}, options)),
                      bytes.substr(cut.offset, cut.length));
    }
    EXPECT_EQ(result.status, 0) << range_word(cut) << result.err;
    // A small file is read, not mapped, and says so.
    const bool small_piece = made == Made::piece && result.err == NOT_MAPPED;
    EXPECT_TRUE(result.err.empty() || small_piece) << range_word(cut) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << range_word(cut);
    return result.out;
}

// --merge of `states` in the order given, the way `given` says.
ProgramResult merged(const std::vector<std::string>& options,
                     const std::vector<std::string>& states, Given given, const TempDir& dir) {
    std::vector<std::string> args = command(with({"--merge"}, options));
    std::string all;
    for (std::size_t k = 0; k < states.size(); ++k) {
        all += states[k];
        if (given == Given::file_each) {
            const std::string path = dir.file("part" + std::to_string(k) + ".state");
            write_file(path, states[k]);
            args.push_back(path);
        }
    }
    if (given == Given::one_file) {
        write_file(dir.file("all.state"), all);
        args.push_back(dir.file("all.state"));
    }
    if (given == Given::standard_input) {
        args.push_back("-");
        return run_piped(args, all);
    }
    return run_program(args);
}

std::string counter_bytes(std::uint64_t size) {
    std::string bytes(size, '\0');
    for (std::uint64_t k = 0; k < size; ++k) {
        bytes[k] = static_cast<char>(k);
    }
    return bytes;
}

// The merged report is the one-pass report, on both streams and in the
// status: for any number of parts, cut anywhere, made either way, given in
// any order, in both modes and every form. Options meant for the report go
// to --state too, where they change nothing.
TEST(PartStates, MergedReportIsTheOnePassReport) {
    struct Case {
        int parts;
        Made made;
        Given given;
        std::vector<std::string> options;
        bool counter = false;  // ascending bytes, whose verdict is FAIL
    };
    const std::vector<Case> cases{
        {1, Made::whole, Given::file_each, {}},
        {1, Made::part, Given::standard_input, {"-e", "-j"}},
        {2, Made::piped, Given::file_each, {"-c"}},
        {2, Made::part, Given::one_file, {"-b", "-t"}},
        {3, Made::part, Given::file_each, {"-t"}},
        {3, Made::mixed, Given::one_file, {"-b", "-j"}},
        {7, Made::piece, Given::file_each, {"-e", "-t"}},
        {7, Made::piped, Given::standard_input, {"-j"}},
        {7, Made::part, Given::file_each, {"-e", "-j"}},
        {7, Made::piped, Given::one_file, {"-b", "-e"}},
        {7, Made::part, Given::file_each, {"-e", "-c"}, true},
        {64, Made::part, Given::one_file, {"-e"}},
        {64, Made::piped, Given::file_each, {"-b", "-c"}},
        {64, Made::part, Given::standard_input, {"-b", "-e", "-j"}},
    };
    const TempDir dir;
    const std::string random = as_text(random_bytes(INPUT_SIZE, 2601));
    const std::string counter = counter_bytes(INPUT_SIZE);
    write_file(dir.file("random.bin"), random);
    write_file(dir.file("counter.bin"), counter);
    unsigned seed = 0;
    for (const Case& c : cases) {
        const std::string& bytes = c.counter ? counter : random;
        const std::string path = dir.file(c.counter ? "counter.bin" : "random.bin");
        std::string shown = std::to_string(c.parts) + " parts, options";
        for (const std::string& option : c.options) {
            shown += " " + option;
        }
        SCOPED_TRACE(shown + ", made " + std::to_string(static_cast<int>(c.made)) + ", given " +
                     std::to_string(static_cast<int>(c.given)));
        const std::vector<Cut> parts = cuts(c.parts, INPUT_SIZE, ++seed);
        std::vector<std::string> states;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const Made made = c.made != Made::mixed ? c.made
                              : k % 2 == 0          ? Made::piece
                                                    : Made::piped;
            states.push_back(state_of(made, c.options, path, bytes, parts[k]));
        }
        std::shuffle(states.begin(), states.end(), std::mt19937(seed));
        const ProgramResult whole = merged(c.options, states, c.given, dir);
        // A state of a named file carries its name, as the report of the
        // file does; one made from a pipe is of standard input.
        const bool named = c.made == Made::part || c.made == Made::whole;
        const ProgramResult one_pass =
            named ? run_on_file(c.options, path) : run_on_stdin(c.options, path);
        EXPECT_EQ(whole.out, one_pass.out);
        EXPECT_EQ(whole.err, one_pass.err);
        EXPECT_EQ(whole.status, one_pass.status);
        EXPECT_EQ(whole.status, c.counter ? 1 : 0);
    }
}

// -c, -t and -j choose a report's form: a state line has its own, the same
// with them as without, so one list of options serves both steps.
TEST(PartStates, ReportFormsChangeNoState) {
    const TempDir dir;
    const std::string bytes = as_text(random_bytes(5000, 2604));
    const std::string path = dir.file("input.bin");
    write_file(path, bytes);
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"-b", "-e"}}) {
        const std::string plain = state_of(Made::part, mode, path, bytes, {77, 4001});
        for (const std::vector<std::string>& form :
             {std::vector<std::string>{"-c"}, {"-t"}, {"-j"}, {"-c", "-j"}}) {
            EXPECT_EQ(state_of(Made::part, with(mode, form), path, bytes, {77, 4001}), plain)
                << form.back();
        }
    }
}

// An empty input's one state, of a named file or of a pipe, merges into
// the report of an empty input, verdict included.
TEST(PartStates, EmptyInputMergesIntoTheReportOfNothing) {
    const TempDir dir;
    const std::string path = dir.file("empty.bin");
    write_file(path, "");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-e"}, {"-j"}, {"-b", "-e", "-t"}}) {
        for (const bool named : {true, false}) {
            SCOPED_TRACE(std::to_string(options.size()) + " options, named " +
                         std::to_string(named));
            const ProgramResult state = named ? run_on_file(with({"--state"}, options), path)
                                              : run_piped(command(with({"--state"}, options)), "");
            ASSERT_EQ(state.status, 0) << state.err;
            write_file(dir.file("empty.state"), state.out);
            const ProgramResult whole =
                run_program(command(with(with({"--merge"}, options), {dir.file("empty.state")})));
            const ProgramResult one_pass =
                named ? run_on_file(options, path) : run_on_stdin(options, path);
            EXPECT_EQ(whole.out, one_pass.out);
            EXPECT_EQ(whole.status, one_pass.status);
        }
    }
}

struct Refusal {
    std::string what;
    std::vector<std::string> states;  // state lines, one file each
    std::vector<std::string> options;
    std::string err;  // the message exactly; empty: any message naming a state file
};

// Every refusal: status 2, no report, and the message.
void check_refusals(const std::vector<Refusal>& refusals, const TempDir& dir) {
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> args = command(with({"--merge"}, r.options));
        for (std::size_t k = 0; k < r.states.size(); ++k) {
            args.push_back(dir.file("given" + std::to_string(k) + ".state"));
            write_file(args.back(), r.states[k]);
        }
        const ProgramResult result = run_program(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        if (r.err.empty()) {
            EXPECT_NE(result.err.find(dir.file("given")), std::string::npos) << result.err;
            EXPECT_EQ(result.err.back(), '\n');
        } else {
            EXPECT_EQ(result.err, r.err);
        }
    }
}

// States that do not tile the input, or do not go together, or are not
// states at all: refused with a message naming them, status 2, no report.
TEST(PartStates, StatesThatDoNotMakeTheWholeAreRefused) {
    const TempDir dir;
    const std::string bytes = as_text(random_bytes(1000, 2602));
    const std::string path = dir.file("input.bin");
    write_file(path, bytes);
    const auto state = [&](std::uint64_t offset, std::uint64_t length,
                           const std::vector<std::string>& options = {}) {
        return state_of(Made::part, options, path, bytes, {offset, length});
    };
    const std::string a = state(0, 301);
    const std::string b = state(301, 400);
    const std::string c = state(701, 299);
    write_file(dir.file("other.bin"), bytes);
    const std::string other = state_of(Made::part, {}, dir.file("other.bin"), bytes, {301, 400});
    const std::string piped = state_of(Made::piped, {}, path, bytes, {301, 400});
    const std::string b_bits = state(301, 400, {"-b"});
    const std::string half = a.substr(0, a.size() / 2);
    const std::string unread = "Could not read states.\nrngscan: " + dir.file("given");
    const std::vector<Refusal> refusals{
        {"a gap", {a, c}, {}, ""},
        {"a gap at the start", {b, c}, {}, ""},
        {"an overlap", {a, state(300, 401), c}, {}, ""},
        {"a duplicate", {a, b, b, c}, {}, ""},
        {"a duplicate in one file", {a, b + b, c}, {}, ""},
        {"mixed modes", {state(0, 301, {"-b"}), b_bits, c}, {"-b"}, ""},
        {"tests in some", {a, state(301, 400, {"-e"}), c}, {}, ""},
        {"states of another input", {a, other, c}, {}, ""},
        // A piece handed over a pipe is not known to be of the named file.
        {"states of a file and of a pipe", {a, piped, c}, {}, ""},
        {"a malformed line", {a, b + "{\"schema\"\n", c}, {}, ""},
        {"a truncated line", {half, b, c}, {}, ""},
        {"not JSON", {"hello\n"}, {}, ""},
        {"an empty line", {a + "\n" + b, c}, {}, ""},
        {"an empty file", {a, "", b, c}, {}, unread + "1.state: holds no state\n"},
        {"bits asked of bytes",
         {a, b, c},
         {"-b"},
         "The states were made without -b: merge them without it.\n"},
        {"bytes asked of bits",
         {state(0, 301, {"-b"}), b_bits, state(701, 299, {"-b"})},
         {},
         "The states were made with -b: merge them with -b.\n"},
        {"tests asked of states without",
         {a, b, c},
         {"-e"},
         "The states hold no test counts: make them with -e to merge with -e.\n"},
    };
    check_refusals(refusals, dir);
    // Empty parts break no tiling: two at one offset, one at the end.
    write_file(dir.file("tiled.state"), a + state(301, 0) + state(301, 0) + b + c + state(1000, 0));
    const ProgramResult tiled = run_program(command({"--merge", dir.file("tiled.state")}));
    EXPECT_EQ(tiled.status, 0) << tiled.err;
    EXPECT_EQ(tiled.out, run_on_file({}, path).out);
    // The reason names the file and the line.
    std::vector<std::string> args = command({"--merge", dir.file("x.state")});
    write_file(dir.file("x.state"), a + b + half);
    const ProgramResult result = run_program(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("Could not read states.\nrngscan: " + dir.file("x.state") +
                                       " line 3: "))
        << result.err;
}

// A part that is not in the file is refused once the file is open, before a
// byte is read; a file that is not there, or cannot be read, as for a report.
TEST(PartStates, PartsThatAreNotInTheFileAreRefused) {
    const TempDir dir;
    const std::string path = dir.file("input.bin");
    write_file(path, std::string(1000, 'x'));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"--state", "--part", "999:2", path},
         "Option --part reaches past the end of the file.\nrngscan: " + path +
             ": 1000 bytes, the part ends at byte 1001\n"},
        {{"--state", "--part", "1K:0", path},
         "Option --part reaches past the end of the file.\nrngscan: " + path +
             ": 1000 bytes, the part ends at byte 1024\n"},
        {{"--state", "--part", "0:1", "/dev/null"},
         "Option --part needs a regular file.\nrngscan: /dev/null: is not a regular file\n"},
        {{"--merge", dir.file("missing.state")},
         "Could not read states.\nrngscan: " + dir.file("missing.state") +
             ": No such file or directory\n"},
        {{"--merge", dir.path()},
         "Could not read states.\nrngscan: " + dir.path() + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramResult result = run_program(command(c.args));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    // The whole file, and an empty part at its very end, are in it.
    EXPECT_EQ(run_program(command({"--state", "--part", "1000:0", path})).status, 0);
    EXPECT_EQ(run_program(command({"--state", "--part", "0:1000", path})).status, 0);
}

// A stop ends a state's run by its signal with no state line, since a part
// cut short must never pass for the part; SIGUSR1 changes nothing.
TEST(PartStates, SignalsDuringAState) {
    const std::string bytes = as_text(random_bytes(4096, 2603));
    const std::string whole = run_piped(command({"--state", "--offset", "7"}), bytes).out;
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1}) {
        SCOPED_TRACE(signal);
        int ends[2];
        // Neither end may stay open in the program: it would never see the end.
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        RunSettings settings;
        settings.stdin_fd = ends[0];
        ProgramRun run(command({"--state", "--offset", "7"}), settings);
        close(ends[0]);
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Once the program has read the bytes, it is scanning (unless it
        // ended without reading them).
        ASSERT_TRUE(wait_until([&] {
            int left = -1;
            return has_exited(run.pid()) || (ioctl(ends[1], FIONREAD, &left) == 0 && left == 0);
        }));
        ASSERT_FALSE(has_exited(run.pid())) << run.finish().err;
        kill(run.pid(), signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        close(ends[1]);
        const ProgramResult result = run.finish();
        if (signal == SIGUSR1) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, whole);
        } else {
            EXPECT_EQ(result.signal, signal);
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace rngscan
