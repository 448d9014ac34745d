#include "SetUserIdRun.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "support/ForkedChild.h"
#include "support/RelocatedRun.h"
#include "wallet/discovery/DiscoveryFixtures.h"

namespace cofferlink::discovery::fixtures {

namespace {
constexpr const char* setUserIdMarker = "COFFERLINK_SET_USER_ID_TEST_RUN=1";
}  // namespace

bool enterSetUserIdRun() {
    if (std::getenv("COFFERLINK_SET_USER_ID_TEST_RUN") == nullptr) {
        return false;
    }
    // Runs before the leak check, which was registered earlier: the check traces the process,
    // which takes equal user IDs and a dumpable process.
    std::atexit([] {
        const uid_t effective = ::geteuid();
        if (::setresuid(effective, effective, effective) == 0) {
            ::prctl(PR_SET_DUMPABLE, 1);
        }
    });
    return true;
}

int runCurrentTestSetUserId(const std::string& directory, uid_t owner,
                            const std::string& environment, uid_t runner) {
    const std::string copy = directory + "/setuid-test";
    testing_support::copyThisExecutable(copy);
    if (::chown(copy.c_str(), owner, static_cast<gid_t>(-1)) != 0 ||
        ::chmod(copy.c_str(), 04755) != 0) {
        throw std::system_error(errno, std::generic_category(), "chown/chmod " + copy);
    }

    const std::vector<std::string> arguments = {copy, testing_support::currentTestFilter()};
    const std::vector<std::string> variables =
        testing_support::environmentWith({setUserIdMarker, environment});
    if (runner == ::getuid()) {
        return testing_support::runProgram(copy, arguments, variables);
    }
    return testing_support::runProgram(copy, arguments, variables,
                                       [runner] { becomeUsers(runner, runner, runner); });
}

}  // namespace cofferlink::discovery::fixtures
