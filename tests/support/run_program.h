// Runs the built program as a child process and captures what it writes, so
// end-to-end tests can compare both streams and the exit status byte for byte.
#pragma once

#include <fcntl.h>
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
#ifndef RNGSCAN_TARGET_RUNNER
#define RNGSCAN_TARGET_RUNNER
#endif

// Runs `args` (args[0] is the program, built for the target) with standard
// input read from `stdin_path`. Standard output goes to `stdout_path` when one
// is given (for example /dev/full) and is captured otherwise; standard error is
// captured.
inline ProgramResult run_program(const std::vector<std::string>& args,
                                 const std::string& stdin_path = "/dev/null",
                                 const std::string& stdout_path = "") {
    std::vector<std::string> command{RNGSCAN_TARGET_RUNNER};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    TempDir dir;
    const std::string out_path = stdout_path.empty() ? dir.file("stdout") : stdout_path;
    const std::string err_path = dir.file("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(stdin_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    ProgramResult result;
    int wstatus = 0;
    if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) {
        return result;
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (stdout_path.empty()) {
        result.out = read_file(out_path);
    }
    result.err = read_file(err_path);
    return result;
}

}  // namespace rngscan::testing_support
