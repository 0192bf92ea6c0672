// Runs the built program as a child process and captures what it writes, so
// end-to-end tests can compare both streams and the exit status byte for byte.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/pipe_writer.h"

namespace rngscan::testing_support {

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number when killed
    int signal = 0;   // the signal that ended the program; 0 when it exited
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

// What a run of the program sees beside its arguments.
struct RunSettings {
    std::string stdin_path = "/dev/null";
    std::string stdout_path;               // captured when empty
    std::vector<std::string> environment;  // NAME=value, added to the test's own
    int stdin_fd = -1;                     // standard input instead of stdin_path
    void (*before_exec)() = nullptr;       // run in the child just before the program
    std::string directory;                 // the program's working directory; the test's if empty
};

// One run of `args` (args[0] is the program, built for the target), started
// by the constructor. Standard input is the file at a path, opened by the
// child (a named pipe then blocks only the child), or a descriptor of the
// test's, which the child shares with all its flags (O_NONBLOCK, say).
// Standard output goes to `stdout_path` when one is given (for example
// /dev/full) and is captured otherwise; standard error is captured. A run not
// finished is killed when the object goes.
class ProgramRun {
  public:
    ProgramRun(const std::vector<std::string>& args, const RunSettings& settings)
        : stdout_path_(settings.stdout_path) {
        start(args, settings);
    }
    ProgramRun(const std::vector<std::string>& args, const std::string& stdin_path,
               const std::string& stdout_path = "")
        : ProgramRun(args, RunSettings{stdin_path, stdout_path, {}, -1, nullptr, {}}) {}
    ProgramRun(const std::vector<std::string>& args, int stdin_fd,
               const std::string& stdout_path = "")
        : ProgramRun(args, RunSettings{"", stdout_path, {}, stdin_fd, nullptr, {}}) {}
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
        result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
        if (stdout_path_.empty()) {
            result.out = read_file(out_path_);
        }
        result.err = read_file(dir_.file("stderr"));
        return result;
    }

  private:
    // The test's environment with the settings' variables in place of any of
    // the same names.
    static std::vector<std::string> environment_with(const std::vector<std::string>& added) {
        std::vector<std::string> variables;
        for (char** v = environ; *v != nullptr; ++v) {
            const std::string variable = *v;
            const std::string name = variable.substr(0, variable.find('=') + 1);
            bool replaced = false;
            for (const std::string& a : added) {
                replaced = replaced || a.rfind(name, 0) == 0;
            }
            if (!replaced) {
                variables.push_back(variable);
            }
        }
        variables.insert(variables.end(), added.begin(), added.end());
        return variables;
    }

    static std::vector<char*> pointers(std::vector<std::string>& words) {
        std::vector<char*> out;
        for (std::string& w : words) {
            out.push_back(w.data());
        }
        out.push_back(nullptr);
        return out;
    }

    // Only async-signal-safe calls between fork and exec (and the settings'
    // own before_exec).
    void start(const std::vector<std::string>& args, const RunSettings& settings) {
        std::vector<std::string> command{RNGSCAN_TARGET_RUNNER};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv = pointers(command);
        std::vector<std::string> variables = environment_with(settings.environment);
        std::vector<char*> envp = pointers(variables);
        out_path_ = stdout_path_.empty() ? dir_.file("stdout") : stdout_path_;
        const std::string err_path = dir_.file("stderr");
        const char* stdin_path = settings.stdin_fd < 0 ? settings.stdin_path.c_str() : nullptr;
        const int stdin_fd = settings.stdin_fd;
        void (*before_exec)() = settings.before_exec;
        const char* directory = settings.directory.empty() ? nullptr : settings.directory.c_str();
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
            if (directory != nullptr && chdir(directory) != 0) {
                _exit(127);
            }
            if (before_exec != nullptr) {
                before_exec();
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    TempDir dir_;
    std::string stdout_path_;
    std::string out_path_;
    pid_t pid_ = -1;
};

inline ProgramResult run_program(const std::vector<std::string>& args,
                                 const RunSettings& settings) {
    return ProgramRun(args, settings).finish();
}

// Runs `args` with standard input read from `stdin_path`, as ProgramRun does.
inline ProgramResult run_program(const std::vector<std::string>& args,
                                 const std::string& stdin_path = "/dev/null",
                                 const std::string& stdout_path = "") {
    return ProgramRun(args, stdin_path, stdout_path).finish();
}

// Runs `args` with `bytes` written into a pipe on its standard input by a
// child process, `write_size` bytes per write.
inline ProgramResult run_piped(const std::vector<std::string>& args, const std::string& bytes,
                               RunSettings settings = {}, std::size_t write_size = 65536) {
    int ends[2];
    if (pipe(ends) != 0) {
        return {};
    }
    const pid_t writer = start_pipe_writer(ends, bytes, write_size);
    settings.stdin_fd = ends[0];
    ProgramResult result = run_program(args, settings);
    close(ends[0]);
    if (writer > 0) {
        waitpid(writer, nullptr, 0);
    }
    return result;
}

}  // namespace rngscan::testing_support
