#!/usr/bin/env bash
# Builds the Java suite once for the whole test run, into $COFFERLINK_JAVA_PREPARED: the
# connector's jar carrying the two shipped libraries, the suite's classes and its class path
# (scripts/lib/java-suite.sh). The scripts that run the suite read it there side by side, while
# the documented builds that other suites run (the demo's, the jar build, the install) write
# java/target; only the log's end is shown when it fails.
#
#   COFFERLINK_JAVA_PREPARED=DIR prepare_java.sh X86_64_LIBRARY I386_LIBRARY
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${COFFERLINK_JAVA_PREPARED:?name the directory to build the Java suite into}"
# shellcheck source=scripts/lib/java-suite.sh
source "$root/scripts/lib/java-suite.sh"

log=$COFFERLINK_JAVA_PREPARED.log
rm -rf "$COFFERLINK_JAVA_PREPARED"
mkdir -p "$COFFERLINK_JAVA_PREPARED" || exit 1
if ! java_suite_compile "$1" "$2" "$log"; then
    echo "prepare_java: the Java suite did not build; the end of $log:"
    tail -n 40 "$log"
    exit 1
fi
