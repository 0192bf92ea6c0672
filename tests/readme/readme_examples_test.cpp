// Every ```console block of the README that starts with "$ rngscan" (after
// any NAME=value words, which set the program's environment) is run against
// the built program and must print exactly what the README shows, so the
// examples stay true as the program changes. A block may end in "$ echo $?"
// and the exit status it shows; otherwise the status must be 0. Commands
// before the last one of a block write their standard output into a file
// ("$ rngscan ... > NAME"), for the commands after them to read, and must
// succeed. The inputs they read are the ones the README's own set-up
// commands write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "readme/readme_scripts.h"
#include "support/run_program.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::run_program;

struct Example {
    std::vector<std::string> steps;        // the commands before the last, each "... > NAME"
    std::string command;                   // the line after "$ ", from "rngscan" on
    std::vector<std::string> environment;  // NAME=value words before "rngscan"
    std::string expected;                  // the lines after it
    int status = 0;                        // the line after "$ echo $?", if there is one
};

// Splits off the NAME=value words that a shell line sets before its command.
void take_environment(Example& example) {
    std::istringstream words(example.command);
    std::string word;
    std::size_t taken = 0;
    while (words >> word && word.find('=') != std::string::npos && word.front() != '-') {
        example.environment.push_back(word);
        taken = static_cast<std::size_t>(words.tellg());
    }
    example.command = example.command.substr(taken);
    example.command.erase(0, example.command.find_first_not_of(' '));
}

std::vector<Example> console_examples(const std::string& readme) {
    std::vector<Example> examples;
    std::istringstream in(readme);
    std::string line;
    bool inside = false;
    Example current;
    while (std::getline(in, line)) {
        if (!inside && line == "```console") {
            inside = true;
            current = Example{};
        } else if (inside && line == "```") {
            inside = false;
            take_environment(current);
            if (current.command.rfind("rngscan", 0) == 0) {
                examples.push_back(current);
            }
        } else if (inside && current.expected.empty() && line.rfind("$ ", 0) == 0 &&
                   line != "$ echo $?") {
            if (!current.command.empty()) {
                current.steps.push_back(current.command);
            }
            current.command = line.substr(2);
        } else if (inside && line == "$ echo $?") {
            std::getline(in, line);
            current.status = std::stoi(line);
        } else if (inside) {
            current.expected += line + "\n";
        }
    }
    return examples;
}

// The example inputs the README names, made here so the outputs are reproducible.
std::map<std::string, std::string> example_inputs() {
    std::string ascending;
    for (int v = 0; v < 256; ++v) {
        ascending.push_back(static_cast<char>(v));
    }
    constexpr int COUNTER_REPEATS = 4096;
    std::string counter;
    for (int i = 0; i < COUNTER_REPEATS; ++i) {
        counter += ascending;
    }
    const std::vector<std::uint8_t> random = testing_support::random_bytes(1000000, 5);
    // Long enough for -p to report at two doublings before the end.
    const std::vector<std::uint8_t> random3m = testing_support::random_bytes(3 << 20, 6);
    return {
        {"hello.txt", "Hello, world\n"},
        {"aab.txt", "aab"},
        // A point on the circle, one just outside it, and a byte left over.
        {"points.bin", std::string("\x00\x00\x00\xff\xff\xff\x00\x00\x01\xff\xff\xff*", 13)},
        {"ascending.bin", ascending},
        {"counter.bin", counter},
        {"random.bin", std::string(random.begin(), random.end())},
        {"random3m.bin", std::string(random3m.begin(), random3m.end())},
        // random.bin cut after 400001 bytes, for the pieces of --offset.
        {"random-head.bin", std::string(random.begin(), random.begin() + 400001)},
        {"random-tail.bin", std::string(random.begin() + 400001, random.end())},
        {"six.bin", std::string("\x00\x00\x00\xff\xff\xff", 6)},
    };
}

// A command of an example run in `dir`: its words after "rngscan", what
// "<" redirects standard input from and what ">" redirects standard output
// to (a system path such as /dev/null as it is, a name in `dir`).
testing_support::ProgramResult run_example(const std::string& command,
                                           const std::vector<std::string>& environment,
                                           const testing_support::TempDir& dir) {
    std::istringstream words(command);
    std::vector<std::string> args{RNGSCAN_BINARY};
    testing_support::RunSettings settings;
    std::string word;
    words >> word;  // "rngscan"
    while (words >> word) {
        if (word == "<" || word == ">") {
            std::string path;
            words >> path;
            path = path.front() == '/' ? path : dir.file(path);
            (word == "<" ? settings.stdin_path : settings.stdout_path) = path;
        } else {
            // As the README shows it, an input's name too: the run is in `dir`.
            args.push_back(word);
        }
    }
    settings.environment = environment;
    settings.directory = dir.path();
    return run_program(args, settings);
}

TEST(Readme, ConsoleExamplesMatchTheProgram) {
    const std::vector<Example> examples =
        console_examples(testing_support::read_file(RNGSCAN_README));
    ASSERT_FALSE(examples.empty()) << "no rngscan examples found in " << RNGSCAN_README;

    testing_support::TempDir dir;
    const auto inputs = example_inputs();
    for (const auto& [name, bytes] : inputs) {
        testing_support::write_file(dir.file(name), bytes);
    }
    for (const Example& example : examples) {
        for (const std::string& step : example.steps) {
            const auto made = run_example(step, {}, dir);
            EXPECT_EQ(made.status, 0) << step << "\n" << made.err;
        }
        const auto result = run_example(example.command, example.environment, dir);
        EXPECT_EQ(result.status, example.status) << example.command;
        EXPECT_EQ(result.out, example.expected) << example.command;
    }
}

// The first sh block of the Examples section, run where the quick start leaves
// a reader (the top of a source tree holding build/release/rngscan), must put
// that program on the path and write every file an example reads, with the
// bytes the examples above are run on.
TEST(Readme, SetUpCommandsMakeEveryExampleInput) {
    const std::string readme = testing_support::read_file(RNGSCAN_README);
    const std::string source_dir =
        std::string(RNGSCAN_README).substr(0, std::string(RNGSCAN_README).rfind('/'));
    const std::size_t section = readme.find("\n## Examples\n");
    ASSERT_NE(section, std::string::npos) << "no Examples section";
    std::string set_up;
    for (const auto& block : testing_support::fenced_blocks(readme, "sh")) {
        if (block.offset > section) {
            set_up = block.text;
            break;
        }
    }
    ASSERT_FALSE(set_up.empty()) << "no sh block in the Examples section";

    testing_support::TempDir tree;
    ASSERT_EQ(std::system(("mkdir -p '" + tree.file("build/release") + "'").c_str()), 0);
    ASSERT_EQ(symlink((source_dir + "/tools").c_str(), tree.file("tools").c_str()), 0);
    ASSERT_EQ(symlink(RNGSCAN_BINARY, tree.file("build/release/rngscan").c_str()), 0);
    const auto result = testing_support::run_shell(set_up + "command -v rngscan\n", tree.path());
    ASSERT_EQ(result.status, 0) << set_up << result.err;
    EXPECT_EQ(result.out, tree.file("build/release/rngscan") + "\n")
        << "the set-up does not put the quick start's program first on the path";

    // A word of a command that names a file, such as random.bin or hello.txt.
    const std::regex file_name("[A-Za-z0-9_-]+\\.[A-Za-z0-9]+");
    const auto inputs = example_inputs();
    // Names the examples give on purpose to a file that is not there.
    const std::set<std::string> absent{"missing.bin"};
    // The files the examples' own steps write (for that example and the
    // ones after it) are none of the set-up's.
    const std::vector<Example> examples = console_examples(readme);
    std::set<std::string> written;
    for (const Example& example : examples) {
        for (const std::string& step : example.steps) {
            written.insert(step.substr(step.rfind(' ') + 1));
        }
    }
    for (const Example& example : examples) {
        std::string commands;
        for (const std::string& step : example.steps) {
            commands += step + " ";
        }
        std::istringstream words(commands + example.command);
        std::string word;
        while (words >> word) {
            if (!std::regex_match(word, file_name) || absent.count(word) != 0 ||
                written.count(word) != 0) {
                continue;
            }
            const std::string made = testing_support::read_file(tree.file(word));
            EXPECT_FALSE(made.empty()) << example.command << ": the set-up does not write " << word;
            const auto known = inputs.find(word);
            ASSERT_NE(known, inputs.end()) << example.command << ": " << word << " is unknown here";
            EXPECT_TRUE(made == known->second) << "the set-up writes other bytes to " << word;
        }
    }
}

}  // namespace
}  // namespace rngscan
