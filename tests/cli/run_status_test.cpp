// The status of a run over several files: 2 once any file failed, else the
// worst verdict of -e, else 0; and a lone file's status as before.
#include "cli/run_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace rngscan {
namespace {

struct File {
    int status;
    std::optional<Verdict> verdict;
};

constexpr File PASSED{STATUS_OK, Verdict::pass};
constexpr File SUSPECT{STATUS_OK, Verdict::suspect};
constexpr File FAILED{STATUS_OK, Verdict::fail};
constexpr File TOO_LITTLE{STATUS_OK, Verdict::too_little_data};
constexpr File REPORTED{STATUS_OK, std::nullopt};    // without -e
constexpr File UNREAD{STATUS_FAILED, std::nullopt};  // not opened, not read, not written

TEST(RunStatus, WorstFileGivesTheStatus) {
    struct Case {
        std::vector<File> files;
        int status;
    };
    const std::vector<Case> cases{
        {{PASSED}, 0},
        {{FAILED}, 1},
        {{SUSPECT}, 3},
        {{TOO_LITTLE}, 4},
        {{REPORTED}, 0},
        {{UNREAD}, 2},
        {{PASSED, PASSED, PASSED}, 0},
        {{PASSED, TOO_LITTLE}, 4},
        {{TOO_LITTLE, PASSED}, 4},
        {{TOO_LITTLE, SUSPECT, PASSED}, 3},
        {{SUSPECT, TOO_LITTLE}, 3},
        {{FAILED, SUSPECT, TOO_LITTLE}, 1},
        {{PASSED, SUSPECT, FAILED}, 1},
        {{FAILED, UNREAD}, 2},
        {{UNREAD, PASSED}, 2},
        {{PASSED, UNREAD, FAILED}, 2},
        {{REPORTED, UNREAD, REPORTED}, 2},
        {{REPORTED, REPORTED}, 0},
    };
    for (const Case& c : cases) {
        RunStatus run;
        std::string shown;
        for (const File& file : c.files) {
            run.add(file.status, file.verdict);
            shown += std::to_string(file.status) + ":" +
                     (file.verdict ? verdict_name(*file.verdict) : "-") + " ";
        }
        EXPECT_EQ(run.status(), c.status) << shown;
    }
}

}  // namespace
}  // namespace rngscan
