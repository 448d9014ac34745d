#!/usr/bin/env bash
# Runs a part of the Java end-to-end suite against the shipped x86-64 deliverable in every cell of
# the version matrix: Hadoop 3.3.6, 3.4.2 and 3.5.0 (client jars from Maven Central) on
#   OpenJDK 11   Debian 11's, in the Debian 11 root of scripts/test-older-userland.sh, which runs
#                those cells
#   OpenJDK 17   the host's
#   Temurin 25   $COFFERLINK_TEMURIN (default /usr/lib/jvm/temurin-25-jdk-amd64); where it is
#                missing its cells say "skipped: Temurin 25 not installed"
#
# The part of the suite (one JVM per cell, no soak) covers loading and the test JVM's own checks
# (TestJvmTest), the installation's discovery and a failure's message once it is gone
# (InstallationTest), every credential setting's round trip, the calling order and what a
# failure leaves (WriteBackTest), macro expansion and the JDBC URL's parts (MacroExpansionTest,
# JdbcUrlReadingTest), many threads at once (ConcurrentSubstitutionTest), the load-time
# diagnosis (LoadDiagnosisTest) and loading the library that the classes carry, as the jar does,
# with no path given (BundledLoadTest).
#
# Every cell's JVM runs with -Xcheck:jni, and any JNI warning fails the cell. A JVM of release 22
# or later also gets --enable-native-access=ALL-UNNAMED, as a job's task JVMs need, and the
# warning about a restricted method fails the cell; one more run on such a JVM loads the library
# without that option and must see the warning, which shows that the check can fail.
#
# Before its suite, each cell checks that Hadoop itself works in that JVM (a job and the current
# user, without the connector). A cell where it does not is shown as "unsupported by Hadoop" with
# Hadoop's own error and counted apart from the passed and failed cells.
#
# The connector classes are compiled once (for Java 11, against the pom's Hadoop) and serve every
# cell; each Hadoop release gets its own class path, computed once per run. Runs on the host
# happen in a private mount namespace that fakes the wallet's package entry, as scripts/test-java.sh
# does. Needs root.
#
#   scripts/test-matrix.sh [LIBRARY [STANDIN_BUILD_DIR [LIBRARY_I386]]]
#       LIBRARY            the shipped x86-64 deliverable
#                          (default build/release-x86_64/src/libCofferlink-suselinux-x8664.so)
#       STANDIN_BUILD_DIR  the x86_64 build that holds the stand-in wallet (default build/x86_64)
#       LIBRARY_I386       the shipped i386 deliverable, which the classes carry beside it
#                          (default build/release-i386/src/libCofferlink-suselinux-i386.so)
#   COFFERLINK_MATRIX_CELLS="17:3.5.0 25:3.5.0"  runs only these cells (JDK:Hadoop)
#
# Prints a table of the cells and ends with "N passed, N failed, N skipped", counting cells (the
# native-access check counts as one); exits non-zero when one failed.
#
# Where COFFERLINK_REPORT_DIR is set (as the test command sets it), each cell's launcher writes its
# JUnit XML reports into its directory jdkN-hadoopV there (a Java 11 cell's through
# scripts/test-older-userland.sh), and the report matrix.xml (scripts/lib/junit.sh) holds what the
# script decides itself: a skipped case for each cell that Hadoop does not support or whose JVM is
# missing, a failed one for each cell that failed beyond its tests (JNI check or restricted-method
# warnings, no summary, a test that did not pass without failing), and the native-access check.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/fake-installation.sh"
# shellcheck source=scripts/lib/java-suite.sh
source "$root/scripts/lib/java-suite.sh"
# shellcheck source=scripts/lib/junit.sh
source "$root/scripts/lib/junit.sh"
library=$(realpath -m "${1:-$root/build/release-x86_64/src/libCofferlink-suselinux-x8664.so}")
standin_build=$(realpath -m "${2:-$root/build/x86_64}")
library_i386=$(realpath -m "${3:-$root/build/release-i386/src/libCofferlink-suselinux-i386.so}")
temurin=$java_suite_temurin
hadoop_versions=(3.3.6 3.4.2 3.5.0)
jdks=(11 17 25)
only_cells=${COFFERLINK_MATRIX_CELLS:-}
# Named from the connector's package on: the loader's tests are in its package, loader.
tests=(TestJvmTest InstallationTest WriteBackTest MacroExpansionTest JdbcUrlReadingTest
    ConcurrentSubstitutionTest loader.LoadDiagnosisTest loader.BundledLoadTest)
test_package=com.halvoren.connector.common.hvwallet

restricted_warning='WARNING: A restricted method in '

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(realpath "$work")

declare -A results reasons
passed=0
failed=0
skipped=0

junit_clear
junit_open matrix

fail() {
    echo "test-matrix: $*" >&2
    junit_case "$*" failed
    junit_close
    echo "0 passed, 1 failed, 0 skipped"
    exit 1
}

# The name of the cell $1 (JDK:Hadoop) in the reports.
cell_name() {
    echo "JDK ${1%%:*}, Hadoop ${1#*:}"
}

# The directory of the cell $1 (JDK:Hadoop) for its launcher's reports (none without a report
# directory).
cell_reports() {
    junit_dir "jdk${1%%:*}-hadoop${1#*:}"
}

for file in "$library" "$library_i386" "$standin_build/standin/lib/libhvwallet.so" \
    "$standin_build/standin/bin/hvwallet-standin"; do
    [ -e "$file" ] || fail "missing $file"
done

selected() {
    [ -z "$only_cells" ] || [[ " $only_cells " == *" $1:$2 "* ]]
}

# The suite's classes, once; then each Hadoop release's test class path with the JUnit Platform
# Console Launcher, in parallel.
echo "=== matrix: compile the Java suite, class paths for Hadoop ${hadoop_versions[*]}"
# The shipped libraries go into the classes as the jar carries them, for the bundled loading.
java_suite_prepare "$library" "$library_i386" "$work/compile.log" || {
    cat "$work/compile.log"
    fail "the Java suite does not compile"
}
pids=()
for hadoop in "${hadoop_versions[@]}"; do
    java_suite_class_path "$hadoop" "$work/classpath-$hadoop" "$work/classpath-$hadoop.log" &
    pids+=($!)
done
for i in "${!hadoop_versions[@]}"; do
    wait "${pids[i]}" || {
        cat "$work/classpath-${hadoop_versions[i]}.log"
        fail "no class path for Hadoop ${hadoop_versions[i]}"
    }
done

# The fake installation of one host run, in $1: the stand-in wallet and its tool, laid out as
# for every other suite (scripts/lib/fake-installation.sh).
install_standin() {
    fake_installation_lay_out "$1/prefix" suselinux-x8664 \
        "$standin_build/standin/lib/libhvwallet.so" \
        "$standin_build/standin/bin/hvwallet-standin" >/dev/null
}

# Runs "$java" with the JVM options of Hadoop $3's class path and the arguments after $3 in a
# private mount namespace where the package entry names the installation in the directory $1;
# the output goes to the log $2.
run_faked() {
    local dir=$1 log=$2 hadoop=$3 jvm_options
    shift 3
    mapfile -t jvm_options <"$work/classpath-$hadoop.jvm-options"
    HVWALLET_STANDIN_STORE=$dir/store fake_installation_run "$dir/prefix" \
        "$java" "${jvm_options[@]}" -Dcofferlink.library="$library" \
        -Dcofferlink.client="$(fake_installation_client "$dir/prefix")" \
        -Dcofferlink.standin.cli="$standin_build/standin/bin/hvwallet-standin" "$@" \
        >"$log" 2>&1
}

# Records the result of the cell $1 from the launcher's log $2 and the JVM's status $3. Its
# tests are counted from the launcher's reports; a failure beyond them is a case of its own.
judge() {
    local cell=$1 log=$2 status=$3 found successful
    found=$(java_suite_count "$log" found)
    successful=$(java_suite_count "$log" successful)
    if [ -z "$found" ]; then
        results[$cell]="FAILED"
        reasons[$cell]="the launcher gave no summary"
    elif grep -qE "$java_suite_jni_complaint" "$log"; then
        results[$cell]="FAILED"
        reasons[$cell]="the JVM's JNI checks complained: $(grep -m1 -E "$java_suite_jni_complaint" "$log")"
    elif grep -q "$restricted_warning" "$log"; then
        results[$cell]="FAILED"
        reasons[$cell]="the JVM warned of a restricted method: $(grep -m2 -A1 "$restricted_warning" \
            "$log" | tail -1)"
    elif [ "$status" -ne 0 ] || [ "$successful" != "$found" ]; then
        results[$cell]="FAILED"
        reasons[$cell]="$((found - successful)) of $found tests did not pass"
        # Tests that failed are in the reports; skipped ones (which fail a cell) or a JVM that
        # failed with every test passed are not.
        if [ "$(java_suite_count "$log" failed)" -gt 0 ] ||
            [ "$(java_suite_count "$log" failed containers)" -gt 0 ]; then
            failed=$((failed + 1))
            return
        fi
    else
        results[$cell]="passed ($found tests)"
        passed=$((passed + 1))
        return
    fi
    junit_case "$(cell_name "$cell")" failed "${reasons[$cell]}"
    failed=$((failed + 1))
}

unsupported() {
    results[$1]="unsupported by Hadoop"
    reasons[$1]=$2
    junit_case "$(cell_name "$1")" skipped "unsupported by Hadoop: $2"
    skipped=$((skipped + 1))
}

# One cell on a host JVM: $1 the JDK's name in the table, $2 its java, $3 the Hadoop release.
run_host_cell() {
    local cell=$1:$3 java=$2 hadoop=$3
    local dir=$work/cell-$1-$hadoop class_path
    class_path=$(cat "$work/classpath-$hadoop")
    mkdir -p "$dir"
    echo "=== matrix: JDK $1, Hadoop $hadoop: $java"
    local login
    if ! login=$("$java" -cp "$class_path" com.halvoren.connector.testing.HadoopLogin 2>&1); then
        echo "$login"
        unsupported "$cell" "$(sed -n "s/^Hadoop's error: //p" <<<"$login" | grep . ||
            tail -1 <<<"$login")"
        echo "unsupported by Hadoop: ${reasons[$cell]}"
        return
    fi
    local options=(-Xcheck:jni)
    [ "$(java_suite_feature "$java")" -lt 22 ] || options+=(--enable-native-access=ALL-UNNAMED)
    local selection=() test
    for test in "${tests[@]}"; do
        selection+=(--select-class "$test_package.$test")
    done
    install_standin "$dir"
    local reports_dir
    reports_dir=$(cell_reports "$cell")
    [ -z "$reports_dir" ] || selection+=(--reports-dir="$reports_dir")
    local status=0
    run_faked "$dir" "$dir/suite.log" "$hadoop" "${options[@]}" -cp "$class_path" \
        "${java_suite_launcher[@]}" "${selection[@]}" || status=$?
    cat "$dir/suite.log"
    judge "$cell" "$dir/suite.log" "$status"
}

# One cell in the Debian 11 root: $1 the root's JDK, $2 the Hadoop release.
run_old_root_cell() {
    local cell=$1:$2 jdk=$1 hadoop=$2 log=$work/cell-$1-$2.log status=0
    echo "=== matrix: JDK $jdk (Debian 11), Hadoop $hadoop"
    local names=() test
    for test in "${tests[@]}"; do
        names+=("$test_package.$test")
    done
    # It reports into the cell's directory: its launcher's reports and its failures beyond them.
    local reports_dir
    reports_dir=$(cell_reports "$cell")
    COFFERLINK_REPORT_DIR=$reports_dir "$root/scripts/test-older-userland.sh" --jdk "$jdk" \
        --hadoop "$hadoop" --class-path "$work/classpath-$hadoop" --hadoop-check \
        --tests "$(IFS=, && echo "${names[*]}")" "$library" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    if [ "$status" -eq 3 ] && grep -q '^unsupported by Hadoop: ' "$log"; then
        unsupported "$cell" "$(sed -n 's/^unsupported by Hadoop: //p' "$log" | tail -1)"
        return
    fi
    local counts
    counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
    if [ "$status" -eq 0 ] && [ -n "$counts" ]; then
        results[$cell]="passed (${counts%% passed*} tests)"
        passed=$((passed + 1))
    else
        results[$cell]="FAILED"
        reasons[$cell]="scripts/test-older-userland.sh: ${counts:-no summary} (status $status)"
        # With a summary, it reported its failures itself.
        [ -n "$counts" ] || junit_case "$(cell_name "$cell")" failed "${reasons[$cell]}"
        failed=$((failed + 1))
    fi
}

# On a JVM that restricts native access, loading the library without the option must give the
# warning that the cells fail on: otherwise their check could never fail.
check_restricted_warning() {
    local java=$1 dir=$work/native-access
    mkdir -p "$dir"
    install_standin "$dir"
    echo "=== matrix: Temurin 25 without --enable-native-access must warn"
    run_faked "$dir" "$dir/load.log" 3.5.0 -Xcheck:jni -cp "$(cat "$work/classpath-3.5.0")" \
        com.halvoren.connector.testing.LoadOnly
    local status=$?
    cat "$dir/load.log"
    if [ "$status" -eq 0 ] && grep -q "$restricted_warning" "$dir/load.log" &&
        grep -q 'called by com\.halvoren\.connector\.' "$dir/load.log"; then
        native_access_check="passed: the JVM warned without the option"
        junit_case "$native_access_name" passed
        passed=$((passed + 1))
    else
        native_access_check="FAILED: no restricted-method warning from loading without the option"
        junit_case "$native_access_name" failed "${native_access_check#FAILED: }"
        failed=$((failed + 1))
    fi
}

native_access_check=
native_access_name="Temurin 25 without --enable-native-access warns of a restricted method"
for jdk in "${jdks[@]}"; do
    for hadoop in "${hadoop_versions[@]}"; do
        selected "$jdk" "$hadoop" || continue
        case $jdk in
        11) run_old_root_cell 11 "$hadoop" ;;
        17) run_host_cell 17 "$java_suite_jdk64/bin/java" "$hadoop" ;;
        25)
            if [ -x "$temurin/bin/java" ]; then
                run_host_cell 25 "$temurin/bin/java" "$hadoop"
            else
                results[25:$hadoop]="skipped: Temurin 25 not installed"
                reasons[25:$hadoop]="no $temurin/bin/java"
                echo "skipped: Temurin 25 not installed (no $temurin/bin/java)"
                junit_case "$(cell_name "25:$hadoop")" skipped \
                    "Temurin 25 not installed (no $temurin/bin/java)"
                skipped=$((skipped + 1))
            fi
            ;;
        esac
    done
done
if [ -x "$temurin/bin/java" ] && selected 25 3.5.0; then
    check_restricted_warning "$temurin/bin/java"
fi

echo
echo "=== matrix: $(basename "$library"), tests: ${tests[*]}"
printf '%-12s' "JDK"
for hadoop in "${hadoop_versions[@]}"; do
    printf '| %-34s' "Hadoop $hadoop"
done
echo
names=([11]="OpenJDK 11" [17]="OpenJDK 17" [25]="Temurin 25")
for jdk in "${jdks[@]}"; do
    printf '%-12s' "${names[jdk]}"
    for hadoop in "${hadoop_versions[@]}"; do
        printf '| %-34s' "${results[$jdk:$hadoop]:-not run}"
    done
    echo
done
for jdk in "${jdks[@]}"; do
    for hadoop in "${hadoop_versions[@]}"; do
        [ -z "${reasons[$jdk:$hadoop]:-}" ] ||
            echo "${names[jdk]}, Hadoop $hadoop: ${results[$jdk:$hadoop]}: ${reasons[$jdk:$hadoop]}"
    done
done
[ -z "$native_access_check" ] || echo "Temurin 25 native-access check: $native_access_check"
junit_close
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
