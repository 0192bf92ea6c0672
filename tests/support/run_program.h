// Runs the built program as a child process and captures what it writes, so
// end-to-end tests can compare both streams and the exit status byte for byte.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rngscan::testing_support {

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number when killed
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh empty directory under TMPDIR, removed with its contents on destruction.
class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/rngscan-test-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) {
            std::abort();
        }
        path_ = buf.data();
    }
    ~TempDir() {
        const std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "could not remove %s\n", path_.c_str());
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A cross-compiled build runs the program through the emulator that runs the
// tests, given as its path and options; a native build runs it directly.
#ifndef RNGSCAN_TARGET_RUNNER
#define RNGSCAN_TARGET_RUNNER
#else
#define RNGSCAN_TARGET_RUNNER_SET 1
#endif

// What a run of the program sees beside its arguments.
struct RunSettings {
    std::string stdin_path = "/dev/null";
    std::string stdout_path;               // captured when empty
    std::vector<std::string> environment;  // NAME=value, added to the test's own
    int stdin_fd = -1;                     // standard input instead of stdin_path
    void (*before_exec)() = nullptr;       // run in the child just before the program
};

// Runs `args` (args[0] is the program, built for the target) as `settings`
// say. Standard output goes to `stdout_path` when one is given (for example
// /dev/full) and is captured otherwise; standard error is captured.
inline ProgramResult run_program(const std::vector<std::string>& args,
                                 const RunSettings& settings) {
    std::vector<std::string> command{RNGSCAN_TARGET_RUNNER};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    TempDir dir;
    const std::string out_path =
        settings.stdout_path.empty() ? dir.file("stdout") : settings.stdout_path;
    const std::string err_path = dir.file("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = settings.stdin_fd >= 0 ? settings.stdin_fd
                                              : open(settings.stdin_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) {
            _exit(127);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const std::string& variable : settings.environment) {
            putenv(const_cast<char*>(variable.c_str()));
        }
        if (settings.before_exec != nullptr) {
            settings.before_exec();
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProgramResult result;
    int wstatus = 0;
    if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) {
        return result;
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (settings.stdout_path.empty()) {
        result.out = read_file(out_path);
    }
    result.err = read_file(err_path);
    return result;
}

inline ProgramResult run_program(const std::vector<std::string>& args,
                                 const std::string& stdin_path = "/dev/null",
                                 const std::string& stdout_path = "") {
    RunSettings settings;
    settings.stdin_path = stdin_path;
    settings.stdout_path = stdout_path;
    return run_program(args, settings);
}

// Runs `args` with `bytes` written into a pipe on its standard input by a
// child process, `write_size` bytes per write.
inline ProgramResult run_piped(const std::vector<std::string>& args, const std::string& bytes,
                               RunSettings settings = {}, std::size_t write_size = 65536) {
    int ends[2];
    if (pipe(ends) != 0) {
        return {};
    }
    const pid_t writer = fork();
    if (writer == 0) {
        close(ends[0]);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min(write_size, bytes.size() - at);
            const ssize_t written = write(ends[1], bytes.data() + at, n);
            if (written <= 0) {
                _exit(written < 0 ? 1 : 0);
            }
            at += static_cast<std::size_t>(written);
        }
        _exit(0);
    }
    close(ends[1]);
    settings.stdin_fd = ends[0];
    ProgramResult result = run_program(args, settings);
    close(ends[0]);
    int wstatus = 0;
    if (writer > 0) {
        waitpid(writer, &wstatus, 0);
    }
    return result;
}

}  // namespace rngscan::testing_support
