// The program on a named file that changes while it is scanned, and on files
// whose size is not their length, which must not look changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr char NOT_READ[] = "Could not read input.\n";

// Large enough that a scan takes milliseconds, and one byte short of whole
// pages, so that cutting one byte keeps the last page.
constexpr std::size_t FILE_SIZE = (std::size_t{32} << 20) - 1;

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// The end of the program's mapping of `path`, from /proc/PID/maps; 0 when it
// has none.
std::uintptr_t mapping_end(pid_t pid, const std::string& path) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() > path.size() &&
            line.compare(line.size() - path.size(), path.size(), path) == 0) {
            return std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
        }
    }
    return 0;
}

// Whether the program's page table maps the page at `address` (bit 63 of its
// /proc/PID/pagemap entry).
bool page_mapped(pid_t pid, std::uintptr_t address) {
    const int fd = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
    std::uint64_t entry = 0;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const bool read = fd >= 0 && pread(fd, &entry, sizeof entry,
                                       static_cast<off_t>(address / page * sizeof entry)) ==
                                     static_cast<ssize_t>(sizeof entry);
    if (fd >= 0) {
        close(fd);
    }
    return !read || (entry >> 63) != 0;  // unknown counts as mapped: nothing is claimed then
}

// The bytes the program has read with read and pread calls so far, from
// /proc/PID/io; -1 while it cannot be read.
long long bytes_read(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("rchar:", 0) == 0) {
            return std::stoll(line.substr(6));
        }
    }
    return -1;
}

bool has_exited(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

void write_at(const std::string& path, int flags, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The file as the test writes it, its modification time set far back so that
// any later write moves it, at any timestamp resolution.
void write_original(const std::string& path, const std::string& bytes) {
    write_file(path, bytes);
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// How the program reads the file, and how the test sees how far it got: by
// the pages of its mapping it has touched, or by the bytes it has read
// (threads read with pread and leave the file offset alone).
enum class Progress { mapped_pages, bytes_read };

struct Way {
    const char* name;
    Progress progress;
    std::vector<std::string> command;  // the file's path follows
    std::string notice;
    std::string threads;  // RNGSCAN_THREADS=...
};

struct Change {
    const char* name;
    std::function<void(const std::string& path, const std::string& other)> apply;
    std::string seen;  // what the message says changed
};

struct Outcome {
    ProgramResult result;
    bool stopped_before_end = false;  // the change came before the scan could end
};

// Runs the program on `path` until its scan is under way (the file mapped, or
// a quarter of it read), stops it, makes the change, and lets it go on.
Outcome run_with_change(const Way& way, const std::string& path, const Change& change,
                        const std::string& other) {
    std::vector<std::string> args = way.command;
    args.push_back(path);
    const std::string seen_as = canonical(path);
    RunSettings settings;
    settings.environment = {way.threads};
    ProgramRun run(args, settings);
    const pid_t pid = run.pid();
    const bool mapped = way.progress == Progress::mapped_pages;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const bool under_way = mapped ? mapping_end(pid, seen_as) != 0
                                      : bytes_read(pid) >= static_cast<long long>(FILE_SIZE / 4);
        if (under_way || has_exited(pid) || std::chrono::steady_clock::now() > deadline) {
            break;
        }
    }
    Outcome outcome;
    siginfo_t info{};
    if (kill(pid, SIGSTOP) == 0 &&
        waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
        info.si_code == CLD_STOPPED) {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t end = mapping_end(pid, seen_as);
        const long long read = bytes_read(pid);
        outcome.stopped_before_end = mapped ? end != 0 && !page_mapped(pid, end - page)
                                            : read >= 0 && read < static_cast<long long>(FILE_SIZE);
    }
    change.apply(path, other);
    kill(pid, SIGCONT);
    outcome.result = run.finish();
    return outcome;
}

// A change to the file between its opening and the end of its scan is never
// reported on: a cut that keeps the last page (the walk would read zeros for
// the lost byte), a rewrite to the same size (a report of old bytes before
// the walk's position and new ones after it), a file truncated and written
// again as a generator run anew does, and an append. The program is stopped
// in its scan, the file changed, and the program let go on. Unchanged, the
// same run prints the file's report.
TEST(ChangingFile, ChangeDuringTheScanIsNeverReported) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "what /proc shows of the run is the emulator's";
    }
    // Set, not left out, so that a setting of the test's own does not count.
    const std::string every_thread =
        "RNGSCAN_THREADS=" + std::to_string(std::thread::hardware_concurrency());
    std::vector<Way> ways = {
        {"mapped, one thread", Progress::mapped_pages, command({}), "", "RNGSCAN_THREADS=1"},
        {"read by 4 threads", Progress::bytes_read, command({}), "", "RNGSCAN_THREADS=4"},
        {"read by every thread", Progress::bytes_read, command({}), "", every_thread},
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space up front.
#else
    // With the address space limited below the file's size the mapping is
    // refused and the file is read as a stream, or in ranges by threads.
    const std::vector<std::string> limited = {"/bin/bash", "-c", "ulimit -v 24576 && exec \"$@\"",
                                              "bash", RNGSCAN_BINARY};
    ways.push_back({"read as a stream, the mapping refused", Progress::bytes_read, limited,
                    NOT_MAPPED, "RNGSCAN_THREADS=1"});
    ways.push_back({"read by 4 threads, the mapping refused", Progress::bytes_read, limited,
                    NOT_MAPPED, "RNGSCAN_THREADS=4"});
#endif
    const std::string size = std::to_string(FILE_SIZE);
    const Change changes[] = {
        {"unchanged", [](const std::string&, const std::string&) {}, ""},
        {"cut by one byte",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(truncate(path.c_str(), FILE_SIZE - 1), 0);
         },
         "size " + size + " -> " + std::to_string(FILE_SIZE - 1)},
        {"rewritten in place",
         [](const std::string& path, const std::string& other) { write_at(path, 0, other); },
         "modification time"},
        {"truncated and written again",
         [](const std::string& path, const std::string& other) { write_at(path, O_TRUNC, other); },
         "modification time"},
        {"appended to",
         [](const std::string& path, const std::string& other) {
             write_at(path, O_APPEND, other.substr(0, 1000));
         },
         "size " + size + " -> " + std::to_string(FILE_SIZE + 1000)},
    };
    const std::string original = as_text(random_bytes(FILE_SIZE, 32));
    std::string other = original;
    for (char& c : other) {
        c = static_cast<char>(c ^ 0x5A);
    }
    TempDir dir;
    const std::string path = dir.file("changing");
    write_original(path, original);
    const ProgramResult report = run_on_file({}, path);
    ASSERT_EQ(report.status, 0);
    for (const Way& way : ways) {
        for (const Change& change : changes) {
            SCOPED_TRACE(::testing::Message() << way.name << ", " << change.name);
            const bool unchanged = std::string(change.name) == "unchanged";
            // A run the test could not stop before its scan ended shows
            // nothing; it is tried again.
            Outcome outcome;
            for (int attempt = 0; attempt < 3 && !outcome.stopped_before_end; ++attempt) {
                write_original(path, original);
                outcome = run_with_change(way, path, change, other);
                const ProgramResult& r = outcome.result;
                if (unchanged || (!outcome.stopped_before_end && r.status == 0)) {
                    EXPECT_EQ(r.status, 0);
                    EXPECT_EQ(r.err, way.notice);
                    EXPECT_EQ(r.out, report.out);
                } else {
                    EXPECT_EQ(r.status, 2);
                    EXPECT_EQ(r.err, way.notice + NOT_READ + "rngscan: " + path +
                                         ": changed while it was read (" + change.seen + ")\n");
                    EXPECT_EQ(r.out, "");
                }
            }
            EXPECT_TRUE(outcome.stopped_before_end) << "no run was stopped before its scan ended";
        }
    }
}

// The lines a segment map or -p wrote before the input failed stay: they
// describe bytes that were read. The final report is not written, and the
// status and the message say the input failed.
TEST(ChangingFile, LinesWrittenAlongTheInputStayWhenItFails) {
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "what /proc shows of the run is the emulator's";
    }
    const std::string original = as_text(random_bytes(FILE_SIZE, 33));
    const Change appended{"appended to",
                          [](const std::string& path, const std::string& other) {
                              write_at(path, O_APPEND, other.substr(0, 1000));
                          },
                          ""};
    TempDir dir;
    const std::string path = dir.file("changing");
    struct Case {
        std::vector<std::string> options;
        std::string final_report;  // how the report of the whole input begins
    };
    const Case cases[] = {
        {{"-s", "1M"}, "\n\nEntropy = "},
        {{"-p"}, "\n\nReport after " + std::to_string(FILE_SIZE) + " bytes:"},
        {{"-s", "4M", "-t"}, "\n0,File,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front() + " " + c.options.back());
        write_original(path, original);
        const std::string whole = run_on_file(c.options, path).out;
        const std::size_t report_at = whole.rfind(c.final_report);
        ASSERT_NE(report_at, std::string::npos) << whole;
        // The lines before the final report but the last, which may cover
        // appended bytes where the file is read to its end.
        const std::string along = whole.substr(0, whole.rfind('\n', report_at) + 1);
        const std::string kept = along.substr(0, along.rfind('\n', along.size() - 2) + 1);
        ASSERT_FALSE(kept.empty());
        const Way way{"mapped, one thread", Progress::mapped_pages, command(c.options), "",
                      "RNGSCAN_THREADS=1"};
        Outcome outcome;
        for (int attempt = 0; attempt < 3 && !outcome.stopped_before_end; ++attempt) {
            write_original(path, original);
            outcome = run_with_change(way, path, appended, original);
        }
        ASSERT_TRUE(outcome.stopped_before_end) << "no run was stopped before its scan ended";
        const ProgramResult& r = outcome.result;
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, NOT_READ + ("rngscan: " + path + ": changed while it was read (size " +
                                     std::to_string(FILE_SIZE) + " -> " +
                                     std::to_string(FILE_SIZE + 1000) + ")\n"));
        EXPECT_TRUE(r.out.starts_with(kept)) << r.out;
        EXPECT_EQ(r.out.find(c.final_report), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
    }
}

// A pseudo-file's size says nothing of its length (0 in /proc, 4096 in /sys):
// read by name it gives the report of its bytes, as before.
TEST(ChangingFile, PseudoFilesKeepTheirReports) {
    TempDir dir;
    int checked = 0;
    for (const char* pseudo : {"/proc/version", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(pseudo);
        const std::string bytes = read_file(pseudo);
        if (bytes.empty()) {
            continue;  // not there in this system
        }
        const std::string copy = dir.file("copy");
        write_file(copy, bytes);
        const ProgramResult by_name = run_on_file({"-c"}, pseudo);
        const ProgramResult copied = run_on_stdin({"-c"}, copy);
        EXPECT_EQ(by_name.status, 0);
        EXPECT_EQ(by_name.err, NOT_MAPPED);
        EXPECT_EQ(by_name.out, copied.out);
        ++checked;
    }
    if (checked == 0) {
        GTEST_SKIP() << "no pseudo-file to read";
    }
}

}  // namespace
}  // namespace rngscan
