#pragma once

#include <string>

namespace cofferlink::testing_support {

// The library finds the wallet installation through a file that lies beside its own module.
// Inside a unit test, that module is the test executable, so a test that needs its own
// installation runs its body in a copy of the test executable placed in a directory that
// the test prepares (with its "hvclientdir" file and whatever else it needs):
//
//     TEST(Loader, Something) {
//         if (!isRelocatedRun()) {
//             TemporaryDirectory directory;
//             ... prepare directory ...
//             EXPECT_EQ(runCurrentTestRelocated(directory.path()), 0);
//             return;
//         }
//         ... the body, running from the copy, with fresh process-wide state ...
//     }
//
// The copy runs only the current test, in a new process, so every process-wide cache of the
// library starts empty there. Its GoogleTest failures make its exit status non-zero.
bool isRelocatedRun();

// Copies the running test executable to the file `copy`, replacing what is there.
void copyThisExecutable(const std::string& copy);

// Copies the running test executable into `directory`, runs the current test there in a
// child process and returns its exit status (or 128 + signal number). `extraEnvironment`, one
// "NAME=value" entry when not empty, is added to the child's environment.
int runCurrentTestRelocated(const std::string& directory,
                            const std::string& executableName = "relocated-test",
                            const std::string& extraEnvironment = "");

}  // namespace cofferlink::testing_support
