#!/usr/bin/env bash
# Runs the Java end-to-end suite (java/, compiled by Maven, run by the JUnit Platform Console
# Launcher as every script runs it: scripts/lib/java-suite.sh) against the built deliverables:
# the shipped x86-64 library (release-x86_64 preset) in the 64-bit JVM, the shipped i386 library
# (release-i386 preset) in the 32-bit JVM, and the x86-64 library built with AddressSanitizer and
# UndefinedBehaviorSanitizer in the 64-bit JVM. The stand-in wallet comes from the test build of
# the same processor (the release builds hold the deliverable alone), for the sanitized library
# from its own build. Builds nothing native of the product; expects the release build
# directories to hold the deliverable (src/) and the others the stand-in wallet (standin/), the
# sanitized build both.
#
# Each deliverable gets two JVMs: one for the suite, and one of its own for the soak (64 threads
# making 1,000 calls each, 200 under a sanitizer), which measures the process it runs in.
#
# The wallet installation is faked (scripts/lib/fake-installation.sh) inside a private mount
# namespace, where a tmpfs over /var/lib holds the package entry "rpm/hvwallet16/inst.dir" naming
# an installation prefix in a temporary directory; the host is never changed. Needs root (for the
# namespace).
#
#   scripts/test-java.sh [--only SUITE] [X86_64_BUILD_DIR [I386_BUILD_DIR [ASAN_BUILD_DIR
#                        [X86_64_RELEASE_DIR [I386_RELEASE_DIR]]]]]
#       (default build/x86_64, build/i386, build/asan, build/release-x86_64, build/release-i386)
#       --only SUITE  runs one suite alone: x86_64, i386 or x86_64-asan (each is a CTest test of
#                     tests/suites)
#
# Ends with one summary line per deliverable and, last, their sum in the same form:
# "Tests run: N, Failures: N, Errors: N, Skipped: N", from the launcher's counts: the tests found,
# those that failed or never started, the classes whose set-up failed, and those skipped (disabled
# or aborted by an assumption). Exits non-zero when anything failed.
#
# The launcher writes its JUnit XML reports for each JVM into $COFFERLINK_REPORT_DIR/NAME-RUN when
# that is set (as the test command sets it), java/target/test-reports-NAME-RUN otherwise; what the
# script finds wrong beyond the tests (JNI check warnings, sanitizer reports, a missing file, a
# launcher without a summary) becomes a failed case of the report test-java.xml there
# (scripts/lib/junit.sh), so that the test command counts the tests and those failures alike.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/fake-installation.sh"
# shellcheck source=scripts/lib/java-suite.sh
source "$root/scripts/lib/java-suite.sh"
# shellcheck source=scripts/lib/junit.sh
source "$root/scripts/lib/junit.sh"
suites=(x86_64 i386 x86_64-asan)
only=""
if [ "${1:-}" = --only ]; then
    only=${2:-}
    shift 2 || true
    # Compared in the shell: "printf | grep -q" under pipefail fails whenever grep has matched
    # and gone before printf wrote its last line (SIGPIPE), as happens on a busy machine.
    known=false
    for suite in "${suites[@]}"; do
        [ "$suite" != "$only" ] || known=true
    done
    if ! $known; then
        echo "test-java: --only takes one of: ${suites[*]}" >&2
        exit 2
    fi
fi
x86_64_build=$(realpath -m "${1:-$root/build/x86_64}")
i386_build=$(realpath -m "${2:-$root/build/i386}")
asan_build=$(realpath -m "${3:-$root/build/asan}")
x86_64_release=$(realpath -m "${4:-$root/build/release-x86_64}")
i386_release=$(realpath -m "${5:-$root/build/release-i386}")
jdk64=$java_suite_jdk64
soak=com.halvoren.connector.common.hvwallet.SoakTest

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(realpath "$work")

summaries=()
failures=()
totals=(0 0 0 0)
junit_clear
junit_open test-java

# A failure beyond the tests' own: named at the end, and a failed case of the report.
fail_beyond_tests() {
    failures+=("$1")
    junit_case "$1" failed
}

# gcc's sanitizer runtimes, which the sanitized deliverable was linked against.
sanitizer_runtimes="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"

# Writes, at $1, a java launcher that starts the 64-bit JVM with the sanitizer runtimes
# preloaded; the JVMs and programs that the tests start inherit its settings. AddressSanitizer's
# reports go to files in the directory $2; UndefinedBehaviorSanitizer's go to standard error,
# which goes to the run's log.
#  - Ahead of the runtimes comes only the library $3, which hands mlock and munlock straight to
#    the kernel: the runtimes make both a no-op, and the suite checks that secrets really are
#    locked. It defines nothing else, so the runtimes' own order check can be turned off.
#  - The JVM takes SIGSEGV, SIGBUS and SIGFPE for its own use, so the runtimes leave them alone.
#  - The JVM frees little of what it allocates before it ends: no leak detection.
#  - Uncompressed object pointers keep the JVM from asking for its heap at the low addresses
#    that AddressSanitizer's shadow memory takes.
write_sanitized_jvm() {
    local launcher=$1 reports=$2 real_mlock=$3
    local options="detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0"
    options+=":allow_user_segv_handler=1:verify_asan_link_order=0:abort_on_error=1"
    cat >"$launcher" <<EOF
#!/bin/sh
export LD_PRELOAD="$real_mlock:$sanitizer_runtimes"
export ASAN_OPTIONS="$options:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export JAVA_TOOL_OPTIONS="-XX:-UseCompressedOops"
exec "$jdk64/bin/java" "\$@"
EOF
    chmod +x "$launcher"
}

# Runs one JVM of the suite ($1: "suite", every test but the soak, or "soak", the soak alone)
# for the deliverable set up in $dir, inside a private mount namespace that fakes the wallet's
# package entry, from the connector's module directory as a build's tests run; the output goes to
# the log $2, the launcher's XML reports to $COFFERLINK_REPORT_DIR/NAME-RUN or, without one, to
# java/target/test-reports-NAME-RUN. Uses run_suite's variables.
run_execution() {
    local run=$1 log=$2 options selection reports_dir
    reports_dir=$(junit_dir "$name-$run")
    [ -n "$reports_dir" ] || reports_dir=$java_suite_target/test-reports-$name-$run
    if [ "$run" = soak ]; then
        # The soak measures the process it runs in: a heap of fixed size, resident from the
        # start, so that only what native code keeps can move the resident memory.
        options=(-Xms256m -Xmx256m -XX:+AlwaysPreTouch)
        selection=(--select-class "$soak")
    else
        options=()
        selection=(--scan-classpath "$java_suite_test_classes"
            --exclude-classname "${soak//./\\.}")
    fi
    (
        cd "$root/java" &&
            HVWALLET_STANDIN_STORE=$dir/store fake_installation_run "$prefix" \
                "$jvm" -Xcheck:jni "${options[@]}" "${jvm_options[@]}" \
                -Dcofferlink.library="$library" \
                -Dcofferlink.client="$client" \
                -Dcofferlink.standin.cli="$cli" \
                -Dcofferlink.unloadFailure.preload="$unload_failure" \
                -Dcofferlink.sanitizer="$sanitizer" \
                -cp "$class_path" "${java_suite_launcher[@]}" "${selection[@]}" \
                --reports-dir="$reports_dir"
    ) 2>&1 | tee "$log"
    return "${PIPESTATUS[0]}"
}

# Prepares the fake installation for one deliverable and runs the suite and the soak with it.
# Arguments: name, the build directory of the deliverable, that of the stand-in wallet, wallet
# platform directory, JVM, -m flag, and the sanitizers the build has (empty for none).
run_suite() {
    local name=$1 library_build=$2 build=$3 platform=$4 jvm=$5 width=$6 sanitizer=$7
    [ -z "$only" ] || [ "$only" = "$name" ] || return 0
    local library=$library_build/src/libCofferlink-$platform.so
    local standin=$build/standin/lib/libhvwallet.so
    local cli=$build/standin/bin/hvwallet-standin
    local missing=()
    for file in "$library" "$standin" "$cli" "$jvm"; do
        [ -e "$file" ] || missing+=("$file")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "test-java: $name: missing ${missing[*]}" >&2
        fail_beyond_tests "$name: missing ${missing[*]}"
        return
    fi

    local dir=$work/$name
    local prefix=$dir/prefix
    local client
    client=$(fake_installation_lay_out "$prefix" "$platform" "$standin" "$cli") || {
        fail_beyond_tests "$name: cannot lay out the fake installation"
        return
    }
    local unload_failure=$dir/fail_wallet_unload.so real_mlock=$dir/real_mlock.so
    if ! java_suite_build_preloads "$width" "$dir"; then
        fail_beyond_tests "$name: cannot build the test preload libraries"
        return
    fi
    local reports=$dir/sanitizer-reports
    if [ -n "$sanitizer" ]; then
        mkdir -p "$reports"
        jvm=$dir/sanitized-java
        write_sanitized_jvm "$jvm" "$reports" "$real_mlock"
        # A test that preloads a library of its own for a child JVM replaces the inherited
        # preloads: it is handed the whole list.
        unload_failure="$real_mlock:$sanitizer_runtimes:$unload_failure"
    fi

    echo "=== java $name: $library in $jvm"
    local run log status found skipped counts sums=(0 0 0 0)
    for run in suite soak; do
        log=$dir/$run.log
        run_execution "$run" "$log"
        status=$?
        if grep -qE "$java_suite_jni_complaint" "$log"; then
            fail_beyond_tests "$name $run: the JVM's JNI checks complained"
        fi
        if [ -n "$sanitizer" ] && grep -q ': runtime error: ' "$log"; then
            fail_beyond_tests "$name $run: UndefinedBehaviorSanitizer reported errors"
        fi
        found=$(java_suite_count "$log" found)
        if [ -z "$found" ]; then
            fail_beyond_tests "$name $run: the launcher gave no summary"
            continue
        fi
        skipped=$(($(java_suite_count "$log" skipped) + $(java_suite_count "$log" aborted)))
        counts=("$found" $((found - $(java_suite_count "$log" successful) - skipped))
            "$(java_suite_count "$log" failed containers)" "$skipped")
        for i in 0 1 2 3; do
            sums[i]=$((sums[i] + counts[i]))
        done
        # Failed tests fail the launcher too; its reports count them. A launcher that failed
        # with none failed counts as one failure more.
        if [ "$status" -ne 0 ]; then
            if [ "${counts[1]}" -eq 0 ] && [ "${counts[2]}" -eq 0 ]; then
                fail_beyond_tests "$name $run: the launcher failed (status $status)"
            else
                failures+=("$name $run: the launcher failed (status $status)")
            fi
        fi
    done
    if [ -n "$sanitizer" ] && [ -n "$(ls -A "$reports")" ]; then
        for report in "$reports"/*; do
            echo "--- $report"
            cat "$report"
        done
        fail_beyond_tests "$name: AddressSanitizer reported errors"
    fi
    summaries+=("java $name: Tests run: ${sums[0]}, Failures: ${sums[1]}, Errors: ${sums[2]}, \
Skipped: ${sums[3]}")
    for i in 0 1 2 3; do
        totals[i]=$((totals[i] + sums[i]))
    done
}

echo "=== java: compile"
# The connector jar carries the two shipped deliverables; the suites use it and its classes.
if ! java_suite_prepare "$x86_64_release/src/libCofferlink-suselinux-x8664.so" \
    "$i386_release/src/libCofferlink-suselinux-i386.so" "$work/compile.log"; then
    cat "$work/compile.log"
    echo "test-java: the Java module does not compile" >&2
    junit_case "the Java module compiles" failed
    junit_close
    exit 1
fi
class_path=$(cat "$java_suite_class_path_file")
mapfile -t jvm_options <"$java_suite_class_path_file.jvm-options"

run_suite x86_64 "$x86_64_release" "$x86_64_build" suselinux-x8664 "$jdk64/bin/java" -m64 ""
run_suite i386 "$i386_release" "$i386_build" suselinux-i386 "$java_suite_jvm32" -m32 ""
run_suite x86_64-asan "$asan_build" "$asan_build" suselinux-x8664 "$jdk64/bin/java" -m64 \
    address,undefined

junit_close
echo
if [ ${#failures[@]} -gt 0 ]; then
    printf 'java failed: %s\n' "${failures[@]}"
fi
printf '%s\n' "${summaries[@]}"
echo "Tests run: ${totals[0]}, Failures: ${totals[1]}, Errors: ${totals[2]}, Skipped: ${totals[3]}"
[ ${#failures[@]} -eq 0 ]
