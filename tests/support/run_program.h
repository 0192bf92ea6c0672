// Runs the built program as a child process and captures what it writes, so
// end-to-end tests can compare both streams and the exit status byte for byte.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
// Limits set on the child (ulimit) and what /proc shows of it then belong to
// the emulator: tests of those skip under one.
#ifdef RNGSCAN_TARGET_RUNNER
inline constexpr bool RUNS_UNDER_EMULATOR = true;
#else
inline constexpr bool RUNS_UNDER_EMULATOR = false;
#define RNGSCAN_TARGET_RUNNER
#endif

// One run of `args` (args[0] is the program, built for the target), started
// by the constructor. Standard input is the file at a path, opened by the
// child (a named pipe then blocks only the child), or a descriptor of the
// test's, which the child shares with all its flags (O_NONBLOCK, say).
// Standard output goes to `stdout_path` when one is given (for example
// /dev/full) and is captured otherwise; standard error is captured. A run not
// finished is killed when the object goes.
class ProgramRun {
  public:
    ProgramRun(const std::vector<std::string>& args, const std::string& stdin_path,
               const std::string& stdout_path = "")
        : stdout_path_(stdout_path) {
        start(args, stdin_path.c_str(), -1);
    }
    ProgramRun(const std::vector<std::string>& args, int stdin_fd,
               const std::string& stdout_path = "")
        : stdout_path_(stdout_path) {
        start(args, nullptr, stdin_fd);
    }
    ~ProgramRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the program to end and collects what it wrote.
    ProgramResult finish() {
        ProgramResult result;
        int wstatus = 0;
        const pid_t pid = pid_;
        pid_ = -1;
        if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) {
            return result;
        }
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        if (stdout_path_.empty()) {
            result.out = read_file(out_path_);
        }
        result.err = read_file(dir_.file("stderr"));
        return result;
    }

  private:
    // Only async-signal-safe calls between fork and exec.
    void start(const std::vector<std::string>& args, const char* stdin_path, int stdin_fd) {
        std::vector<std::string> command{RNGSCAN_TARGET_RUNNER};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (const std::string& a : command) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        out_path_ = stdout_path_.empty() ? dir_.file("stdout") : stdout_path_;
        const std::string err_path = dir_.file("stderr");
        pid_ = fork();
        if (pid_ == 0) {
            const int in = stdin_path != nullptr ? open(stdin_path, O_RDONLY) : stdin_fd;
            const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) {
                _exit(127);
            }
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    TempDir dir_;
    std::string stdout_path_;
    std::string out_path_;
    pid_t pid_ = -1;
};

// Runs `args` with standard input read from `stdin_path`, as ProgramRun does.
inline ProgramResult run_program(const std::vector<std::string>& args,
                                 const std::string& stdin_path = "/dev/null",
                                 const std::string& stdout_path = "") {
    return ProgramRun(args, stdin_path, stdout_path).finish();
}

}  // namespace rngscan::testing_support
