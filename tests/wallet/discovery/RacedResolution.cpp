#include "RacedResolution.h"

#include <gtest/gtest.h>

#include <utility>

#include "DiscoveryFixtures.h"
#include "FileSystemCallHook.h"
#include "support/ForkedChild.h"

namespace cofferlink::discovery::fixtures {

RacedResolution resolveWithChangeBefore(int callNumber, const std::string& root,
                                        const std::function<void()>& prepare,
                                        std::function<void()> change,
                                        const std::function<std::string()>& resolve) {
    const std::string report = reportFromChild([&] {
        prepare();
        changeTreeBeforeFileSystemCall(callNumber, std::move(change));
        const std::string resolution = resolve();
        const FileSystemCalls calls = stopWatchingFileSystemCalls();
        if (callNumber >= 0 && !calls.changed) {
            testing_support::childFail(
                "the resolution made fewer calls than the one the change waited for");
        }
        return std::to_string(calls.made) + " " + resolution;
    });
    RacedResolution result;
    const std::string::size_type blank = report.find(' ');
    if (blank == std::string::npos) {
        ADD_FAILURE() << "no report";
        return result;
    }
    result.calls = std::stoi(report.substr(0, blank));
    result.report = report.substr(blank + 1);
    for (std::string::size_type at = result.report.find(root); at != std::string::npos;
         at = result.report.find(root)) {
        result.report.replace(at, root.size(), "@");
    }
    return result;
}

}  // namespace cofferlink::discovery::fixtures
