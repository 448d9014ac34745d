# shellcheck shell=bash
# shellcheck disable=SC2034 # the variables are read by the scripts that source this file
# What the scripts that run the Java suite (java/) share: the JDKs, the Maven call, the suite's
# class path with the JUnit Platform Console Launcher, the test preload libraries, and running
# the suite in one JVM and reading its counts. Source it from bash after setting `root` to the
# checkout.
#
# The suite runs one way everywhere: the launcher in a JVM the caller starts. Maven compiles and
# computes class paths but runs no test: the Debian 11 root has no Maven, and the matrix runs one
# compiled suite in many JVMs and Hadoop releases; the launcher serves all of them alike.
#
#   java_suite_maven ARG...
#       Maven in batch mode, quiet, in the 64-bit OpenJDK 17, on the connector's pom unless ARG
#       names another (-f), building into $java_suite_target
#   java_suite_compile X86_64_LIBRARY I386_LIBRARY LOG
#       builds into $java_suite_target the connector's jar, which carries the two shipped
#       libraries, and the suite's classes, then writes the suite's class path for the pom's
#       Hadoop to $java_suite_class_path_file (java_suite_class_path); Maven's output goes to LOG
#   java_suite_prepare X86_64_LIBRARY I386_LIBRARY LOG
#       java_suite_compile, unless the test run has done it for every suite already
#       ($COFFERLINK_JAVA_PREPARED): then only checks that its class path is there
#   java_suite_feature JAVA
#       prints the release of the JVM JAVA as its feature number (11, 17, 25)
#   java_suite_class_path HADOOP FILE LOG
#       writes to FILE the suite's whole class path for the Hadoop release HADOOP (empty: the
#       pom's): its compiled classes, its test dependencies without the SLF4J binding that only
#       a child JVM gets, and the launcher of the suite's own JUnit Platform release (copied
#       into the directory FILE.launcher); and to FILE.jvm-options, one a line, the system
#       properties that the suite's JVM gets besides those of its installation (where the
#       connector's jar and that binding are). Maven's output goes to LOG. Needs the classes
#       compiled first.
#   java_suite_build_preloads GCC_FLAGS DIR [CC...]
#       builds the test preload libraries fail_wallet_unload.so and real_mlock.so into DIR with
#       the compiler CC (default gcc) and the flags GCC_FLAGS (e.g. -m32); CC may be a command
#       that runs a compiler elsewhere (in a chroot)
#   "$java" -Xcheck:jni OPTION... -cp CLASS_PATH "${java_suite_launcher[@]}" SELECTION...
#       runs the launcher on the tests that SELECTION selects (launcher options such as
#       --select-class); every JVM of the suite gets -Xcheck:jni
#   java_suite_count LOG WHAT [KIND]
#       the launcher's count in LOG of the tests (or of KIND: containers) WHAT: found,
#       successful, skipped, aborted, failed
#   $java_suite_jdk64, $java_suite_jdk32 (its java: $java_suite_jvm32), $java_suite_temurin
#       the directories of the 64-bit and the 32-bit OpenJDK 17 and of Temurin 25
#       ($COFFERLINK_TEMURIN)
#   $java_suite_jni_complaint
#       the pattern of the JVM's JNI check warnings, any of which fails a run
#   $java_suite_target
#       Maven's build directory for the suite: java/target, or the directory that
#       $COFFERLINK_JAVA_PREPARED names, where the test run builds the suite once for all the
#       scripts that run it (tests/suites' java_package), beside the builds of the documented
#       commands in java/target

: "${root:?set root to the checkout before sourcing java-suite.sh}"

java_suite_jdk64=/usr/lib/jvm/java-17-openjdk-amd64
java_suite_jdk32=/usr/lib/jvm/java-17-openjdk-i386
java_suite_jvm32=$java_suite_jdk32/bin/java
java_suite_temurin=${COFFERLINK_TEMURIN:-/usr/lib/jvm/temurin-25-jdk-amd64}
java_suite_pom=$root/java/pom.xml
java_suite_target=${COFFERLINK_JAVA_PREPARED:-$root/java/target}
java_suite_classes=$java_suite_target/classes
java_suite_test_classes=$java_suite_target/test-classes
java_suite_class_path_file=$java_suite_target/suite-classpath
java_suite_native=$root/java/src/test/native
java_suite_jni_complaint='WARNING in native method|FATAL ERROR in native method'
java_suite_dependency_plugin=org.apache.maven.plugins:maven-dependency-plugin:3.8.1
# The launcher with the options every run shares; the caller adds which tests.
java_suite_launcher=(org.junit.platform.console.ConsoleLauncher execute --disable-banner
    --disable-ansi-colors --details=tree --fail-if-no-tests --include-engine=junit-jupiter)

java_suite_maven() {
    local pom=(-f "$java_suite_pom") argument
    for argument in "$@"; do
        [ "$argument" != -f ] || pom=()
    done
    env JAVA_HOME="$java_suite_jdk64" mvn -B -ntp -q "${pom[@]}" \
        -Dcofferlink.build.directory="$java_suite_target" "$@"
}

java_suite_compile() {
    local x86_64_library=$1 i386_library=$2 log=$3
    java_suite_maven -DskipTests -Dcofferlink.native.x8664="$x86_64_library" \
        -Dcofferlink.native.i386="$i386_library" package >"$log" 2>&1 &&
        java_suite_class_path "" "$java_suite_class_path_file" "$log"
}

java_suite_prepare() {
    if [ -z "${COFFERLINK_JAVA_PREPARED:-}" ]; then
        java_suite_compile "$@"
    elif [ ! -s "$java_suite_class_path_file" ]; then
        echo "no class path $java_suite_class_path_file: the test run's java_package did not" \
            "build the suite" >"$3"
        return 1
    fi
}

java_suite_feature() {
    "$1" -version 2>&1 | sed -nE '1s/^[^"]*"([0-9]+).*/\1/p'
}

java_suite_class_path() {
    local hadoop=$1 file=$2 log=$3 dependencies=$2.dependencies version launcher slf4j_simple
    local hadoop_property=()
    [ -z "$hadoop" ] || hadoop_property=(-Dhadoop.version="$hadoop")
    java_suite_maven "$java_suite_dependency_plugin:build-classpath" "${hadoop_property[@]}" \
        -Dmdep.outputFile="$dependencies" -Dmdep.includeScope=test >"$log" 2>&1 || return
    # The launcher of the JUnit Platform release that the suite's own engine belongs to.
    version=$(tr ':' '\n' <"$dependencies" |
        sed -nE 's|.*/junit-platform-engine-([0-9][^/]*)\.jar$|\1|p' | head -1)
    if [ -z "$version" ]; then
        echo "no JUnit Platform engine on the test class path" >>"$log"
        return 1
    fi
    java_suite_maven "$java_suite_dependency_plugin:copy" \
        -Dartifact="org.junit.platform:junit-platform-console-standalone:$version" \
        -DoutputDirectory="$file.launcher" >>"$log" 2>&1 || return
    launcher=$file.launcher/junit-platform-console-standalone-$version.jar
    # As the pom has it for a build's tests, the SLF4J binding stays off the class path: the
    # jar's tests hand it to the child JVMs that need it.
    echo "$java_suite_test_classes:$java_suite_classes:$(tr ':' '\n' <"$dependencies" |
        grep -v '/slf4j-simple-[^/]*\.jar$' | paste -sd:):$launcher" >"$file"
    slf4j_simple=$(tr ':' '\n' <"$dependencies" | grep '/slf4j-simple-[^/]*\.jar$' | head -1)
    # The jar's name carries the version, which only the reactor's parent pom writes; Maven
    # filters it into the connector's compiled version file.
    version=$(sed -n 's/^version=//p' \
        "$java_suite_classes/com/halvoren/connector/common/hvwallet/cofferlink-version.properties" \
        2>/dev/null || true)
    if [ -z "$version" ] || [ -z "$slf4j_simple" ]; then
        echo "no version in the compiled classes, or no SLF4J binding in the dependencies" \
            >>"$log"
        return 1
    fi
    printf '%s\n' "-Dcofferlink.jar=$java_suite_target/cofferlink-connector-$version.jar" \
        "-Dcofferlink.slf4j.simple=$slf4j_simple" >"$file.jvm-options"
}

java_suite_build_preloads() {
    local flags=$1 dir=$2 name
    shift 2
    local cc=("$@")
    [ ${#cc[@]} -gt 0 ] || cc=(gcc)
    for name in fail_wallet_unload real_mlock; do
        # shellcheck disable=SC2086 # the flags are words, or none
        "${cc[@]}" $flags -O2 -Wall -Wextra -shared -fPIC -o "$dir/$name.so" \
            "$java_suite_native/$name.c" -ldl || return
    done
}

java_suite_count() {
    sed -nE "s/^\[ *([0-9]+) ${3:-tests} $2 *\]$/\1/p" "$1" | tail -1
}
