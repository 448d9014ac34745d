#!/usr/bin/env bash
# Checks the connector as a connector developer meets it: a dependency of a project of their own.
# Installs the connector into Maven's local repository by the command of docs/writing-a-job.md (the
# block it marks "the install"), builds tests/consumer, a project outside the reactor that declares
# the connector at its coordinates, offline (mvn -o) against what was installed, checks what a
# project gets from there (the jar just built and nothing else at run time, its sources and javadoc
# beside it, a POM with the version written out and no parent), and runs the project's job in
# Hadoop's local job runner as `HADOOP_CLASSPATH=<connector jar> hadoop jar` starts it (RunJar, with
# Hadoop's client jars as the cluster's class path): the driver writes the settings with wallet
# macros through the configuration class's setters, the map task loads the library from the jar and
# substitutes on its own context, and its output must show each value that the wallet holds. Then it
# runs the project's own test (`mvn -o test`), which runs the job on a MiniMRYarnCluster with the
# work directory that docs/writing-a-job.md gives such a test's tasks, and without it, where the
# loader must refuse the mini cluster's directories. The wallet installation is faked with the
# stand-in wallet in a private mount namespace (scripts/lib/fake-installation.sh); the host is never
# changed. Needs root.
#
#   tests/consumer/check_consumer.sh X86_64_BUILD_DIR X86_64_RELEASE_DIR I386_RELEASE_DIR
#       (default build/x86_64, build/release-x86_64, build/release-i386; the stand-in wallet
#       comes from the first, the connector jar's libraries from the other two)
#
# Maven's local repository is the user's own (~/.m2), as for any project: the offline build
# needs Hadoop's jars, the mini cluster's and the plugins there, which the install and the
# check's fetch before it goes offline bring. Ends with "consumer checks: N passed, N failed"
# (each check a case of its JUnit report, scripts/lib/junit.sh, beside which the test's Surefire
# report is copied) and fails when any check failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
x86_64_build=$(realpath -m "${1:-$root/build/x86_64}")
release_x8664=$(realpath -m "${2:-$root/build/release-x86_64}")
release_i386=$(realpath -m "${3:-$root/build/release-i386}")
jdk=/usr/lib/jvm/java-17-openjdk-amd64
passed=0
failed=0

# shellcheck source=tests/lib/demo-checks.sh
source "$root/tests/lib/demo-checks.sh"
source "$root/scripts/lib/fake-installation.sh"
junit_clear
junit_open consumer

finish() {
    junit_close
    echo "consumer checks: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

if [ "$(id -u)" -ne 0 ]; then
    echo "check_consumer: needs root (for the private mount namespace)" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
scratch=$(realpath "$scratch")

maven() {
    env JAVA_HOME="$jdk" mvn -B -ntp "$@"
}

# --- the install, as docs/writing-a-job.md gives it --------------------------------------------

if ! find_marked_block tests/consumer/check_consumer.sh "the install"; then
    failure "the install: $marked_error"
    finish
fi
install=$marked_block
for release in "release-x86_64=$release_x8664" "release-i386=$release_i386"; do
    preset=${release%%=*} directory=${release#*=}
    [ "$directory" = "$root/build/$preset" ] || install=${install//build\/$preset/$directory}
done
if (cd "$root" && JAVA_HOME=$jdk bash -euo pipefail -c "$install") >"$scratch/install.log" 2>&1
then
    pass "the install of $marked_page runs as written"
else
    failure "the install of $marked_page:"
    tail -n 40 "$scratch/install.log"
    finish
fi
version=$(sed -n 's|^ *<revision>\(.*\)</revision>.*|\1|p' "$root/pom.xml")
built=$root/java/target/cofferlink-connector-$version.jar
dependency_plugin=org.apache.maven.plugins:maven-dependency-plugin:3.8.1
# A copy of the consumer's sources, so that nothing of the checkout (no parent, no reactor, no
# earlier build) is near it.
mkdir "$scratch/consumer"
cp -R "$root/tests/consumer/pom.xml" "$root/tests/consumer/src" "$scratch/consumer/"
junit=$(sed -n 's|^ *<junit.version>\(.*\)</junit.version>.*|\1|p' "$scratch/consumer/pom.xml")
# The consumer's build uses the plugins of the connector's, all there now but the dependency
# plugin; its test needs the mini cluster's jars, and Surefire's JUnit Platform provider with
# the launcher of the test's JUnit release (5.x.y runs on the platform 1.x.y), which Surefire
# resolves only when it runs tests, so go-offline leaves them out. The check brings them while it
# may still go online, and only then builds offline.
if ! { maven -q -f "$root/java/pom.xml" "$dependency_plugin:help" &&
    maven -q -f "$scratch/consumer/pom.xml" -Dcofferlink.version="$version" \
        "$dependency_plugin:go-offline" &&
    maven -q -f "$root/java/pom.xml" "$dependency_plugin:get" \
        -Dartifact=org.apache.maven.surefire:surefire-junit-platform:3.5.4 &&
    maven -q -f "$root/java/pom.xml" "$dependency_plugin:get" \
        -Dartifact="org.junit.platform:junit-platform-launcher:1.${junit#5.}"; } \
    >>"$scratch/install.log" 2>&1; then
    failure "Maven could not bring what the consumer's offline build needs:"
    tail -n 40 "$scratch/install.log"
    finish
fi

# --- the consumer's build, offline -------------------------------------------------------------

consumer_maven() {
    maven -o -q -f "$scratch/consumer/pom.xml" -Dcofferlink.version="$version" "$@"
}
# What the project gets at run time from its dependencies (the connector and what it brings),
# and what the cluster provides. Its test runs below, where the wallet installation is faked.
if consumer_maven package -DskipTests >"$scratch/build.log" 2>&1 &&
    consumer_maven "$dependency_plugin:build-classpath" -DincludeScope=runtime \
        -Dmdep.outputFile="$scratch/runtime" >>"$scratch/build.log" 2>&1 &&
    consumer_maven "$dependency_plugin:build-classpath" -DincludeScope=provided \
        -Dmdep.outputFile="$scratch/provided" >>"$scratch/build.log" 2>&1; then
    pass "the consumer project builds offline against the installed connector"
else
    failure "the consumer project's offline build:"
    tail -n 40 "$scratch/build.log"
    finish
fi

installed=$(cat "$scratch/runtime")
if [[ $installed != *:* ]] && [ "$(basename "$installed")" = "cofferlink-connector-$version.jar" ] &&
    cmp -s "$installed" "$built"; then
    pass "the connector brings nothing at run time but its jar, the one just built"
else
    failure "the consumer's run-time class path is not the jar just built: $installed"
fi
repository=$(dirname "$installed")
pom=$repository/cofferlink-connector-$version.pom
missing=()
for classifier in sources javadoc; do
    [ -s "$repository/cofferlink-connector-$version-$classifier.jar" ] || missing+=("$classifier")
done
if [ ${#missing[@]} -eq 0 ]; then
    pass "the sources and javadoc jars lie beside the jar"
else
    failure "the repository lacks the ${missing[*]} jar in $repository"
fi
# Each dependency of the POM as group:artifact:version:scope, in its order.
dependencies=$(awk '
    /<dependency>/ { in_dependency = 1; group = artifact = version = scope = "" }
    in_dependency && match($0, /<groupId>[^<]*/) { group = substr($0, RSTART + 9, RLENGTH - 9) }
    in_dependency && match($0, /<artifactId>[^<]*/) { artifact = substr($0, RSTART + 12, RLENGTH - 12) }
    in_dependency && match($0, /<version>[^<]*/) { version = substr($0, RSTART + 9, RLENGTH - 9) }
    in_dependency && match($0, /<scope>[^<]*/) { scope = substr($0, RSTART + 7, RLENGTH - 7) }
    /<\/dependency>/ { in_dependency = 0; print group ":" artifact ":" version ":" scope }' "$pom" |
    sort | paste -sd ' ')
hadoop=$(sed -n 's|^ *<hadoop.version>\(.*\)</hadoop.version>.*|\1|p' "$root/pom.xml")
slf4j=$(sed -n 's|^ *<slf4j.version>\(.*\)</slf4j.version>.*|\1|p' "$root/pom.xml")
expected="org.apache.hadoop:hadoop-client-api:$hadoop:provided"
expected+=" org.apache.hadoop:hadoop-client-runtime:$hadoop:provided"
expected+=" org.slf4j:slf4j-api:$slf4j:provided"
# shellcheck disable=SC2016 # a literal "${", as in an unresolved ${revision}
if grep -q "<version>$version</version>" "$pom" && ! grep -qF '${' "$pom" &&
    ! grep -q '<parent>' "$pom" && [ "$dependencies" = "$expected" ]; then
    pass "the installed POM has its version written out, no parent, Hadoop and SLF4J provided"
else
    failure "the installed POM $pom: dependencies \"$dependencies\", expected \"$expected\":"
    cat "$pom"
fi

# --- the consumer's job in the local job runner ------------------------------------------------

standin=$x86_64_build/standin/lib/libhvwallet.so
cli=$x86_64_build/standin/bin/hvwallet-standin
client=$(fake_installation_lay_out "$scratch/prefix" suselinux-x8664 "$standin" "$cli") || {
    failure "cannot lay out the fake installation from $x86_64_build/standin"
    finish
}
export HVWALLET_STANDIN_STORE=$scratch/store
# Made-up values; the job's driver names them by its JDBC URLs' hosts and LOGMECH.
declare -A items=(
    [user_dbhost]="consumer reader"
    [com.halvoren.LDAP]="Consumer-LDAP-Pa55"
    [user_dwh]="consumer writer"
    [com.halvoren.HV2]="Consumer-HV2-S3cret"
)
for name in "${!items[@]}"; do
    printf '%s\n' "${items[$name]}" | "$client/16.10/bin/hvwallet" add "$name" >/dev/null ||
        failure "cannot add the item $name to the stand-in wallet"
done
sha256() {
    printf '%s' "$1" | sha256sum | cut -d ' ' -f 1
}
expected_output=$(printf '%s\t%s\n' \
    input.username "$(sha256 "${items[user_dbhost]}")" \
    input.password "$(sha256 "${items[com.halvoren.LDAP]}")" \
    output.username "$(sha256 "${items[user_dwh]}")" \
    output.password "$(sha256 "pre-${items[com.halvoren.HV2]}-post")")

note_absent_host_paths
mkdir -p "$scratch/input" "$scratch/tmp"
echo "one line, one map task" >"$scratch/input/lines"
# Hadoop's directories and the JVM's temporary directory (where RunJar unpacks the job jar and
# the connector makes its private copy) lie in the scratch directory.
fake_installation_run "$scratch/prefix" "$jdk/bin/java" -Djava.io.tmpdir="$scratch/tmp" \
    -cp "$(cat "$scratch/provided"):$installed" org.apache.hadoop.util.RunJar \
    "$scratch/consumer/target/cofferlink-consumer-1.0.jar" com.example.consumer.WalletJob \
    -D mapreduce.framework.name=local -D fs.defaultFS=file:/// \
    -D hadoop.tmp.dir="$scratch/hadoop" \
    -D mapreduce.jobtracker.staging.root.dir="$scratch/hadoop/staging" \
    -D mapreduce.jobtracker.system.dir="$scratch/hadoop/system" \
    -D mapreduce.cluster.local.dir="$scratch/hadoop/local" "$scratch/input" "$scratch/output" \
    >"$scratch/job.log" 2>&1
status=$?
if [ "$status" -eq 0 ] && [ "$(cat "$scratch/output/part-m-00000" 2>/dev/null)" = "$expected_output" ]
then
    pass "the consumer's job ran in the local job runner, its task read every value the wallet holds"
else
    failure "the consumer's job exited with $status; its output:"
    cat "$scratch/output/part-m-00000" 2>/dev/null
    tail -n 40 "$scratch/job.log"
fi
secrets=("${items[@]}")
check_secrets_and_leftovers "$scratch/job.log" "the consumer's job"

# --- the consumer's own test on a MiniMRYarnCluster --------------------------------------------

# `mvn test` as the connector developer runs it, offline, in the fake installation's namespace:
# the NodeManager's containers are children of the test's JVM and see it too. The test gives
# its tasks the work directory docs/writing-a-job.md gives such a test, and shows that without it the
# loader refuses the mini cluster's directories; each map task's output must be what the local
# runner's was. The stand-in wallet's store reaches the containers as a node's administrator
# gives an environment variable to them. The test's temporary directories (JUnit's @TempDir, the
# tasks' work directory among them) lie in the scratch directory.
printf '%s\n' "$expected_output" >"$scratch/expected-output"
fake_installation_run "$scratch/prefix" env JAVA_HOME="$jdk" mvn -B -ntp -o \
    -f "$scratch/consumer/pom.xml" -Dcofferlink.version="$version" \
    -Dconsumer.expected.output="$scratch/expected-output" \
    -Dconsumer.container.environment="HVWALLET_STANDIN_STORE=$HVWALLET_STANDIN_STORE" \
    -DargLine="-Djava.io.tmpdir=$scratch/tmp" test \
    >"$scratch/test.log" 2>&1
status=$?
summary=$(grep -E '^\[[A-Z]+\] Tests run: [0-9]+, Failures: [0-9]+, Errors: [0-9]+, Skipped: [0-9]+$' \
    "$scratch/test.log" | tail -n 1)
if [ "$status" -eq 0 ] && [ "$summary" = "[INFO] Tests run: 2, Failures: 0, Errors: 0, Skipped: 0" ]
then
    pass "the consumer's MiniMRYarnCluster test passed with the documented work directory"
else
    failure "the consumer's MiniMRYarnCluster test (mvn test) exited with $status: ${summary:-no tests ran}"
    grep -E '^\[(ERROR|WARNING)\]' "$scratch/test.log" | head -n 40
    cat "$scratch/consumer/target/surefire-reports/"*.txt 2>/dev/null | head -n 80
fi
# Surefire's own report, each of the test's cases counted.
if reports=$(junit_dir consumer-minicluster) && [ -n "$reports" ]; then
    cp "$scratch/consumer/target/surefire-reports/"TEST-*.xml "$reports/" 2>/dev/null
fi
check_secrets_and_leftovers "$scratch/test.log" "the consumer's MiniMRYarnCluster test"

finish
