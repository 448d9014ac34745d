#!/usr/bin/env bash
# The connector's job on a YARN mini cluster, for both deliverables (the shipped files, carried
# in the connector jar): the map tasks load the library in their own container JVMs (64-bit and
# 32-bit) and substitute at the same moment; each ran in a container and read the values of
# the client's own substitution; no secret reaches the cluster's files while or after the jobs
# run, in the clear or in Base64; a job substituted in the client instead puts its secrets into
# job.xml in the staging and the NodeManagers' local directories; a task on a node without the
# wallet installation fails with the library's message, and the job with it; the cluster check
# passes on the healthy cluster, kills a job that cannot end at its --timeout-s (and YARN ends
# it), and names exactly the broken NodeManagers of a second cluster (no wallet installation,
# local directories mounted noexec) with their reasons; every JSON report the runs make is one
# that docs/check-report.schema.json describes. Everything runs in private mount, network, UTS
# and PID namespaces; the host is never changed. Needs root.
#
#   tests/yarn/check_yarn.sh X86_64_BUILD I386_BUILD RELEASE_X86_64_BUILD RELEASE_I386_BUILD
#
# (the stand-in wallet comes from the first two, the deliverables from the last two). The
# driver records what each run observed; JUnit tests judge the record after the run
# (scripts/lib/demo-tests.sh). Ends with "N passed, N failed", those tests counted, and fails when
# any check failed. Bounded: the cluster run is killed after 10 minutes, each job after 3. Where
# COFFERLINK_REPORT_DIR is set (as the test command sets it), each of the script's own checks is
# a case of the JUnit report yarn.xml there, and the tests' reports are in yarn-* beside it.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ne 4 ]; then
    echo "usage: tests/yarn/check_yarn.sh X86_64_BUILD I386_BUILD RELEASE_X86_64_BUILD RELEASE_I386_BUILD" >&2
    exit 2
fi
x8664=$(realpath "$1") i386=$(realpath "$2") release_x8664=$(realpath "$3") release_i386=$(realpath "$4")
# shellcheck source=scripts/lib/java-suite.sh
source "$root/scripts/lib/java-suite.sh"
jdk=${COFFERLINK_JDK:-$java_suite_jdk64}
i386_jdk=$java_suite_jdk32
passed=0
failed=0

if [ "$(id -u)" -ne 0 ]; then
    echo "check_yarn: needs root (for the private namespaces)" >&2
    exit 1
fi

# Under the host's /tmp, which the namespaces hide behind a /tmp of their own, and with a blank
# in its name: the driver's class path (the connector jar, the driver's classes) lies here, as
# it does for a checkout or a Maven repository under /tmp.
scratch=$(mktemp -d "/tmp/cofferlink yarn-check.XXXXXX")
# Maven's own temporary directory, apart: MAVEN_OPTS cannot carry a blank. It follows the
# caller's MAVEN_OPTS (a -Dmaven.repo.local, say), which the documented jar build keeps; of two
# -D of one name the later counts.
maven_tmp=$(mktemp -d)
maven_opts="${MAVEN_OPTS:+$MAVEN_OPTS }-Djava.io.tmpdir=$maven_tmp"
trap 'rm -rf "$scratch" "$maven_tmp"' EXIT


# shellcheck source=tests/lib/demo-checks.sh
source "$root/tests/lib/demo-checks.sh"
# shellcheck source=scripts/lib/demo-tests.sh
source "$root/scripts/lib/demo-tests.sh"
junit_clear
junit_open yarn

finish() {
    junit_close
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# The connector jar is built by the command of docs/deploying.md (the block it marks "the jar
# build"), as a user types it in the checkout's root (relative paths, no test property); with
# other release builds than the checkout's own their paths take the place of build/release-*.
# The jar lands in java/target and is copied at once, under its own name (the node and cluster
# checks of docs/checks.md name it so): other runs may build it again there.
if ! find_marked_block tests/yarn/check_yarn.sh "the jar build"; then
    failure "the jar build: $marked_error"
    finish
fi
readme_build=$marked_block
jar_page=$marked_page
for release in "release-x86_64=$release_x8664" "release-i386=$release_i386"; do
    preset=${release%%=*} directory=${release#*=}
    # Quoted for the shell that runs the block: the directory's path may hold a blank.
    [ "$directory" = "$root/build/$preset" ] ||
        readme_build=${readme_build//build\/$preset/$(printf '%q' "$directory")}
done
if (cd "$root" && JAVA_HOME=$jdk MAVEN_OPTS=$maven_opts \
    bash -euo pipefail -c "$readme_build") >"$scratch/jar.log" 2>&1 &&
    mkdir "$scratch/jar" && cp "$root"/java/target/cofferlink-connector-*.jar "$scratch/jar/"; then
    connector=$(find "$scratch/jar" -name 'cofferlink-connector-*.jar' \
        ! -name '*-sources.jar' ! -name '*-javadoc.jar')
    pass "the jar build of $jar_page runs as written"
else
    failure "the jar build of $jar_page:"
    tail -n 40 "$scratch/jar.log"
    finish
fi
bundled=com/halvoren/connector/common/hvwallet/native
if unzip -p "$connector" "$bundled/linux-x86_64/libCofferlink-suselinux-x8664.so" |
    cmp -s - "$release_x8664/src/libCofferlink-suselinux-x8664.so" &&
    unzip -p "$connector" "$bundled/linux-x86/libCofferlink-suselinux-i386.so" |
    cmp -s - "$release_i386/src/libCofferlink-suselinux-i386.so"; then
    pass "the jar of $jar_page carries both shipped files"
else
    failure "the jar of $jar_page does not carry both shipped files as they were built"
fi
if grep -q 'Tests are skipped' "$scratch/jar.log" && ! grep -qE 'Tests run: [0-9]' "$scratch/jar.log" &&
    [ -z "$(ls -A "$maven_tmp")" ]; then
    pass "the jar build of $jar_page runs no end-to-end test and leaves nothing in its temporary directory"
else
    failure "the jar build of $jar_page ran tests or left files: $(find "$maven_tmp" -mindepth 1 -maxdepth 1 | head -n 5)"
fi

# The demo module (java/demo) is built in the reactor with its tests and the schema's
# (java/demo/report-schema); the driver's classes are copied here too, so that its whole class
# path but Maven's repository lies under the host's /tmp. Its class path file leaves the
# connector out: the copied jar takes its place.
if JAVA_HOME=$jdk mvn -B -ntp -q -f "$root/pom.xml" -pl java/demo,java/demo/report-schema -am \
    test-compile \
    >>"$scratch/jar.log" 2>&1 &&
    cp "$root/java/demo/target/classpath.txt" "$scratch/classpath" &&
    cp -R "$root/java/demo/target/classes" "$scratch/driver classes"; then
    pass "the cluster's driver builds"
else
    failure "the build of the cluster's driver:"
    tail -n 40 "$scratch/jar.log"
    finish
fi

# The node check and cluster check of docs/checks.md, run by the driver in the cluster's
# namespace as a user on one of its nodes types them (see ReadmeCommands), with a stand-in for
# the `hadoop` command, which the mini cluster lacks.
readme=$scratch/readme
mkdir -p "$readme/bin"
cp "$root/tests/yarn/hadoop-standin.sh" "$readme/bin/hadoop"
for block in "the node check" "the cluster check"; do
    block_file=${block#the }
    block_file=$readme/${block_file/ /-}
    if find_marked_block tests/yarn/check_yarn.sh "$block"; then
        printf '%s\n' "$marked_block" >"$block_file"
    else
        failure "$block: $marked_error"
        : >"$block_file"
    fi
done

# The demo's items, as the faked wallet gets them.
read_demo_secrets "$root/scripts/lib/demo-wallet.sh"

note_absent_host_paths

# run_cluster NAME WHAT ARGUMENTS...: runs the cluster driver with ARGUMENTS in namespaces of its
# own, writing to $scratch/NAME.out and recording into $scratch/NAME.record, then the tests over
# that record (each a case of the report yarn-NAME); passes when the driver ended normally.
run_cluster() {
    local name=$1 what=$2 start status seconds output=$scratch/$1.out record=$scratch/$1.record
    shift 2
    start=$(date +%s)
    timeout --kill-after=10 600 unshare --mount --net --uts --pid --fork --mount-proc -- \
        "$root/scripts/lib/yarn-cluster.sh" "$x8664/standin/bin/hvwallet-standin" \
        "$x8664/standin/lib/libhvwallet.so" "$i386/standin/lib/libhvwallet.so" "$jdk" \
        "$(cat "$scratch/classpath"):$connector:$scratch/driver classes" \
        --i386-java-home "$i386_jdk" --job-timeout-s 180 --record "$record" "$@" >"$output" 2>&1
    status=$?
    seconds=$(($(date +%s) - start))
    cat "$output"
    if [ "$status" -eq 0 ]; then
        pass "$what ended normally in $seconds s"
    else
        failure "$what exited with $status after $seconds s"
    fi
    demo_tests "$jdk" "$connector" "$record" "$(junit_dir "yarn-$name")" 2>&1 |
        tee "$scratch/$name.tests"
    add_test_counts "$scratch/$name.tests"
}

run_cluster cluster "the cluster run" --checks --readme-commands "$readme"
check_secrets_and_leftovers "$scratch/cluster.out" "the cluster run"
# The record outlives the run's private file systems: it must hold no secret either.
find "$scratch/cluster.record" -type f -exec cat {} + >"$scratch/record.txt"
find_leaks "$scratch/record.txt"
if [ ${#leaks[@]} -eq 0 ]; then
    pass "the cluster run's record holds no wallet value, in the clear or in Base64"
else
    failure "the cluster run's record shows: $(printf '%s; ' "${leaks[@]}")"
fi

# Every JSON report of the cluster run, in a JVM of its own: the validator's Jackson is not
# Hadoop's.
demo_report_schema_tests "$jdk" "$scratch/cluster.record" "$(junit_dir yarn-report-schema)" \
    >"$scratch/schema.tests" 2>&1
schema_status=$?
cat "$scratch/schema.tests"
schema_failed=$(java_suite_count "$scratch/schema.tests" failed)
if [ -z "$schema_failed" ] || { [ "$schema_status" -ne 0 ] && [ "$schema_failed" -eq 0 ]; }; then
    failure "the schema's tests did not run as they should (the launcher exited with $schema_status)"
else
    passed=$((passed + $(java_suite_count "$scratch/schema.tests" successful)))
    failed=$((failed + schema_failed))
fi

# The cluster check on a cluster of three NodeManagers, one without the wallet installation and
# one whose local directories are mounted noexec: a cluster of its own, as its NodeManagers are
# broken from their start.
run_cluster broken-nodes "the cluster check's run on broken NodeManagers" --broken-nodes

finish
