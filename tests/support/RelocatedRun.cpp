#include "support/RelocatedRun.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/ForkedChild.h"

namespace cofferlink::testing_support {

namespace {
constexpr const char* relocatedMarker = "COFFERLINK_RELOCATED_TEST_RUN";
}

bool isRelocatedRun() { return std::getenv(relocatedMarker) != nullptr; }

void copyThisExecutable(const std::string& copy) {
    // From the file the link names, not through the link: under valgrind, /proc/self/exe opens
    // the test but reports the size of valgrind's tool, and the copy comes out cut or fails.
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), copy,
                               std::filesystem::copy_options::overwrite_existing);
}

int runCurrentTestRelocated(const std::string& directory, const std::string& executableName,
                            const std::string& extraEnvironment) {
    const std::string copy = directory + "/" + executableName;
    copyThisExecutable(copy);
    std::filesystem::permissions(copy, std::filesystem::perms(0755));

    std::vector<std::string> environment = {std::string(relocatedMarker) + "=1"};
    if (!extraEnvironment.empty()) {
        environment.push_back(extraEnvironment);
    }
    return runProgram(copy, {copy, currentTestFilter()}, environmentWith(environment));
}

}  // namespace cofferlink::testing_support
