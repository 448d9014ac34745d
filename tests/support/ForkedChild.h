#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cofferlink::testing_support {

// Runs `body` in a forked child and reports how it ended. Inside the child, GoogleTest
// assertions are not seen by the parent: the body reports by returning an exit status (0 for
// success) or, for a failed expectation, by calling childFail(), which prints the reason and
// ends the child with status 1. A child that dies by a signal or throws is a failure too.
struct ChildOutcome {
    bool exitedNormally = false;
    int exitStatus = -1;
    int signal = 0;
    std::string description() const;
    bool succeeded() const noexcept { return exitedNormally && exitStatus == 0; }
};

ChildOutcome runInForkedChild(const std::function<int()>& body);

[[noreturn]] void childFail(const std::string& reason);

// Starts `program` with `arguments` (the first is its name) and `environment` ("NAME=value"
// entries) in a child process, waits for it, and returns its exit status, or 128 + the signal
// number that ended it. `beforeStart`, when given, runs in the child just before the program
// starts (to change its user IDs, say); it reports a failure with childFail().
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment,
               const std::function<void()>& beforeStart = {});

// Environment entries of this process, with any entry named like one of `replacements` left
// out and the replacements added.
std::vector<std::string> environmentWith(const std::vector<std::string>& replacements);

// "--gtest_filter=Suite.Name" of the test that is running now.
std::string currentTestFilter();

}  // namespace cofferlink::testing_support
