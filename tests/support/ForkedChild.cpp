#include "support/ForkedChild.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

extern char** environ;

namespace cofferlink::testing_support {

std::string ChildOutcome::description() const {
    if (exitedNormally) {
        return "child exited with status " + std::to_string(exitStatus);
    }
    return "child was killed by signal " + std::to_string(signal);
}

ChildOutcome runInForkedChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        int status = 1;
        try {
            status = body();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "child threw: %s\n", failure.what());
        } catch (...) {
            std::fprintf(stderr, "child threw a non-standard exception\n");
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    ChildOutcome outcome;
    outcome.exitedNormally = WIFEXITED(status);
    outcome.exitStatus = outcome.exitedNormally ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

namespace {

int waitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment,
               const std::function<void()>& beforeStart) {
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = environment;
    const std::vector<char*> argumentPointers = pointersTo(argumentTexts);
    const std::vector<char*> environmentPointers = pointersTo(environmentTexts);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        if (beforeStart) {
            beforeStart();
        }
        ::execve(program.c_str(), argumentPointers.data(), environmentPointers.data());
        std::perror("execve");
        ::_exit(127);
    }
    return waitForExit(child);
}

std::vector<std::string> environmentWith(const std::vector<std::string>& replacements) {
    std::vector<std::string> entries = replacements;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& replacement : replacements) {
            replaced = replaced || replacement.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    return entries;
}

std::string currentTestFilter() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
}

void childFail(const std::string& reason) {
    std::fprintf(stderr, "child failed: %s\n", reason.c_str());
    std::fflush(nullptr);
    ::_exit(1);
}

}  // namespace cofferlink::testing_support
