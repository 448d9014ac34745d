#!/usr/bin/env bash
# Fails when Cofferlink.load() links a string concatenation or a lambda (or a method reference)
# through the JVM's run-time class generation: the first of each costs a task's JVM
# milliseconds at its start, which is why the loader builds its strings with StringBuilder and
# writes its callbacks as classes. Builds the connector jar with the shipped libraries (as
# scripts/test-java.sh does) and runs, in a JVM of its own with the jar and SLF4J on its class
# path, LoadStartupCheck, which calls Cofferlink.load() between two marker classes.
#
# The JVM shows each class it loads (-Xlog:class+load) and each call site it links with its
# bootstrap method and calling class (java.lang.invoke.MethodHandle.TRACE_METHOD_LINKAGE). Between
# the markers, the check fails on a call site linked by StringConcatFactory or LambdaMetafactory
# and on a class load of LambdaMetafactory or of a lambda's class. StringConcatFactory's own
# load line cannot tell: a JVM 17 loads the class while it starts, before any code of ours runs.
# LoadStartupCheck links a concatenation and a lambda of its own after the second marker, and
# the check fails unless it sees both, so that a JVM that stopped showing them cannot pass it.
#
#   check_loader_classes.sh X86_64_RELEASE_DIR I386_RELEASE_DIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
x86_64_library=$(realpath -m "$1/src/libCofferlink-suselinux-x8664.so")
i386_library=$(realpath -m "$2/src/libCofferlink-suselinux-i386.so")
# shellcheck source=scripts/lib/java-suite.sh
source "$root/scripts/lib/java-suite.sh"
jdk=$java_suite_jdk64

fail() {
    echo "check_loader_classes: $*" >&2
    exit 1
}
for library in "$x86_64_library" "$i386_library"; do
    [ -f "$library" ] || fail "missing $library: build the release presets first"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! java_suite_prepare "$x86_64_library" "$i386_library" "$work/maven.log" ||
    ! java_suite_maven "$java_suite_dependency_plugin:build-classpath" \
        -DincludeArtifactIds=slf4j-api,slf4j-simple -Dmdep.outputFile="$work/slf4j" \
        >>"$work/maven.log" 2>&1; then
    cat "$work/maven.log" >&2
    fail "Maven could not build the connector jar"
fi
# The jar itself, not the sources and javadoc jars built beside it.
jars=()
for jar in "$java_suite_target"/cofferlink-connector-*.jar; do
    case $jar in *-sources.jar | *-javadoc.jar) ;; *) jars+=("$jar") ;; esac
done
if [ ${#jars[@]} -ne 1 ] || [ ! -f "${jars[0]}" ]; then
    fail "expected one connector jar: ${jars[*]}"
fi
class_path="$work/classes:${jars[0]}:$(cat "$work/slf4j")"
"$jdk/bin/javac" --release 11 -cp "${jars[0]}" -d "$work/classes" "$here/LoadStartupCheck.java" ||
    fail "LoadStartupCheck does not compile"

# A work directory of this run's own, so that the copy lands nowhere shared.
mkdir -m 0700 "$work/workdir"
output=$work/jvm.out
if ! "$jdk/bin/java" -Xlog:class+load -Djava.lang.invoke.MethodHandle.TRACE_METHOD_LINKAGE=true \
    -Dcofferlink.workdir="$work/workdir" -cp "$class_path" LoadStartupCheck >"$output" 2>&1; then
    cat "$output" >&2
    fail "the JVM that calls Cofferlink.load() failed"
fi

# Splits the output at the two markers' load lines, into what the load did and what followed.
awk -v during="$work/during" -v after="$work/after" '
    / LoadStartupCheck\$Started source: / { part = "during"; next }
    / LoadStartupCheck\$Finished source: / { part = "after"; next }
    part == "during" { print > during }
    part == "after" { print > after }
' "$output"
[ -f "$work/after" ] || { cat "$output" >&2; fail "the JVM did not show both marker classes"; }
touch "$work/during"

bootstraps='java\.lang\.invoke\.(StringConcatFactory|LambdaMetafactory)\.'
if ! grep -qE "^linkCallSite LoadStartupCheck java\.lang\.invoke\.StringConcatFactory\." \
    "$work/after" ||
    ! grep -qE "^linkCallSite LoadStartupCheck java\.lang\.invoke\.LambdaMetafactory\." \
        "$work/after"; then
    cat "$output" >&2
    fail "the JVM did not show the call sites that LoadStartupCheck links after the load," \
        "so it cannot show those of the load either"
fi
# shellcheck disable=SC2016 # the pattern matches the literal "$$Lambda$" of a lambda's class
lambda_classes='\] (java\.lang\.invoke\.LambdaMetafactory|[^ ]+\$\$Lambda\$[^ ]*) source: '
found=$(grep -E "^linkCallSite [^ ]+ $bootstraps|$lambda_classes" "$work/during")
if [ -n "$found" ]; then
    echo "Cofferlink.load() used the JVM's run-time class generation (build the string with" \
        "StringBuilder, write the callback as a class):" >&2
    printf '%s\n' "$found" >&2
    exit 1
fi
echo "Cofferlink.load() linked no string concatenation and no lambda ($(grep -c '\[class,load\]' \
    "$work/during") classes loaded during the load)"
