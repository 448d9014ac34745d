// One resolution run in a forked child while the tree is changed just before one of its
// file-system calls, for the race tests that try every such moment in turn.
#pragma once

#include <functional>
#include <string>

namespace cofferlink::discovery::fixtures {

// What the resolution said, "@" standing for the fixture's directory (new for every attempt),
// and how many file-system calls it made.
struct RacedResolution {
    std::string report;
    int calls = 0;
};

// In a forked child: runs `prepare` (the process's IDs or environment), then `resolve` with
// `change` made just before its file-system call number `callNumber` (never, when negative).
// A child whose resolution made fewer calls than that fails.
RacedResolution resolveWithChangeBefore(int callNumber, const std::string& root,
                                        const std::function<void()>& prepare,
                                        std::function<void()> change,
                                        const std::function<std::string()>& resolve);

}  // namespace cofferlink::discovery::fixtures
