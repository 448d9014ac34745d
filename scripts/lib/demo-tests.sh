# shellcheck shell=bash
# The tests that judge a cluster run of the demo's driver (com.halvoren.connector.demo.Demo)
# from the record it wrote (--record DIR: what each step observed), run after it through the
# JUnit Platform Console Launcher, each set in a JVM of its own with the class path that Maven
# wrote at compile (target/test-classpath.txt, JUnit and the launcher on it). Source it from bash
# after setting root to the checkout; the demo's modules must be compiled with their tests
# (test-compile or package).
#
#   demo_tests JDK CONNECTOR RECORD [REPORTS]
#       the demo's tests (java/demo/src/test) of the parts of the run that RECORD names (its file
#       "parts": their JUnit tags), with the driver's class path and CONNECTOR (the connector
#       jar) on it; prints "ok: WHAT" or "FAIL: WHAT: WHY" for each, then "N passed, N failed";
#       the launcher's own report goes to RECORD/launcher.log, shown where the launcher failed
#       for another reason than a failed test
#   demo_report_schema_tests JDK RECORD [REPORTS]
#       the JSON reports in RECORD against docs/check-report.schema.json
#       (java/demo/report-schema), on the validator's class path, which is not Hadoop's
#
# Each returns the launcher's status: 0 when every test passed. REPORTS, where given, gets the
# launcher's JUnit XML reports.

: "${root:?set root to the checkout before sourcing demo-tests.sh}"

# The launcher's options that both share: the tests found in CLASSES, which RECORD is handed to.
demo_tests_launcher_options() {
    local classes=$1 reports=$2
    printf '%s\n' execute --disable-banner --disable-ansi-colors --fail-if-no-tests \
        --include-engine=junit-jupiter --scan-classpath "$classes"
    [ -z "$reports" ] || printf '%s\n' --reports-dir="$reports"
}

demo_tests() {
    local jdk=$1 connector=$2 record=$3 reports=${4:-} module=$root/java/demo/target tag status
    local options=()
    mapfile -t options < <(demo_tests_launcher_options "$module/test-classes" "$reports")
    # Each test prints its own line (VerdictLines, on standard error).
    options+=(--details=none)
    mkdir -p "$record" || return
    if [ -f "$record/parts" ]; then
        while IFS= read -r tag; do
            [ -z "$tag" ] || options+=(--include-tag "$tag")
        done <"$record/parts"
    fi
    {
        "$jdk/bin/java" -XX:TieredStopAtLevel=1 -XX:+UseSerialGC \
            -Dcofferlink.demo.record="$record" \
            -cp "$module/test-classes:$module/classes:$connector:$(cat "$module/test-classpath.txt")" \
            org.junit.platform.console.ConsoleLauncher "${options[@]}" >"$record/launcher.log"
    } 2>&1
    status=$?
    # 1: a test failed, as its line says; anything else is the launcher's own failure.
    if [ "$status" -gt 1 ]; then
        tail -n 40 "$record/launcher.log"
    fi
    return "$status"
}

demo_report_schema_tests() {
    local jdk=$1 record=$2 reports=${3:-} module=$root/java/demo/report-schema/target
    local options=()
    mapfile -t options < <(demo_tests_launcher_options "$module/test-classes" "$reports")
    "$jdk/bin/java" -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -Dcofferlink.demo.record="$record" \
        -cp "$module/test-classes:$module/classes:$(cat "$module/test-classpath.txt")" \
        org.junit.platform.console.ConsoleLauncher "${options[@]}" --details=tree
}
