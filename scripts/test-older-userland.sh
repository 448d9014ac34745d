#!/usr/bin/env bash
# Runs the 64-bit Java end-to-end suite against one x86-64 deliverable in an older userland: a
# Debian 11 (bullseye, glibc 2.31) root with its own OpenJDK 17 (or, with --jdk 11, Debian 11's
# default OpenJDK 11), where a file that needs a newer C library than the nodes have fails to load
# just as it would there. scripts/test-matrix.sh runs its Java 11 cells here.
#
# The root is made once with debootstrap from Debian's package registry and kept in
# $COFFERLINK_CACHE (default /var/cache/cofferlink) as debian11-root, beside a stamp that holds
# what it was made from; a changed package list makes it anew. It is built under another name
# and renamed when complete, so an interrupted build is never used.
#
# Each run happens in a private mount namespace: the cached root is the lower layer of an
# overlay whose writes go to a tmpfs, so the cache never changes. The suite's compiled classes,
# the jars of its class path (as Maven computes it on the host), the deliverable and a work
# directory are bind-mounted at the same paths inside; the wallet installation is faked there as
# on the host (scripts/lib/fake-installation.sh: a tmpfs over /var/lib with the package
# entry). The stand-in wallet, its tool and the test preload library are compiled inside the
# root by its own compiler, since the host's builds need the host's newer C and C++ libraries.
# The JUnit Platform Console Launcher runs the suite in the root's java with -Xcheck:jni; any
# JNI warning fails the run. The soak is left to scripts/test-java.sh (see below). Needs root.
#
#   scripts/test-older-userland.sh [OPTION]... [LIBRARY [LIBRARY_I386]]
#       LIBRARY       the x86-64 deliverable (default build/x86_64/src/libCofferlink-suselinux-x8664.so)
#       LIBRARY_I386  the i386 one, which the connector's classes carry beside it, as its jar does
#                     (default build/release-i386/src/libCofferlink-suselinux-i386.so)
#       --jdk 11|17           which of the root's JVMs runs the suite (default 17)
#       --hadoop VERSION      Hadoop's client jars of that release (default the pom's)
#       --class-path FILE     the run's whole class path, compiled classes, jars and the JUnit
#                             Platform Console Launcher, read from FILE instead of asked of Maven,
#                             and the JVM options from FILE.jvm-options beside it (both as
#                             java_suite_class_path of scripts/lib/java-suite.sh writes them)
#       --tests CLASS,...     only these test classes (default every one but the soak)
#       --hadoop-check        first see whether Hadoop itself works in that JVM; where it does
#                             not, print "unsupported by Hadoop: " and Hadoop's error, run nothing
#                             and exit with status 3
#
# Ends with "N passed, N failed" from the launcher's counts; exits non-zero when anything failed.
# Where COFFERLINK_REPORT_DIR is set (as the test command sets it), the launcher's JUnit XML
# reports land in its directory debian11-jdkN, and what the script finds wrong beyond the tests
# (JNI check warnings, a launcher without a summary, a run that failed otherwise) becomes a failed
# case of its report older-userland.xml (scripts/lib/junit.sh); a Hadoop that does not support
# the JVM writes no case, the caller says what that means.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib/java-suite.sh
source "$root/scripts/lib/java-suite.sh"
# shellcheck source=scripts/lib/junit.sh
source "$root/scripts/lib/junit.sh"
jdk=17
hadoop=
class_path_file=
tests=
hadoop_check=false
usage="usage: scripts/test-older-userland.sh [--jdk 11|17] [--hadoop VERSION] [--class-path FILE] \
[--tests CLASS,...] [--hadoop-check] [LIBRARY [LIBRARY_I386]]"
while [ $# -gt 0 ]; do
    case $1 in
    --jdk) jdk=${2:?$usage}; shift 2 ;;
    --hadoop) hadoop=${2:?$usage}; shift 2 ;;
    --class-path) class_path_file=$(realpath "${2:?$usage}"); shift 2 ;;
    --tests) tests=${2:?$usage}; shift 2 ;;
    --hadoop-check) hadoop_check=true; shift ;;
    --) shift; break ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
    esac
done
case $jdk in
11 | 17) ;;
*) echo "test-older-userland: the root has OpenJDK 11 and 17, not $jdk" >&2; exit 2 ;;
esac
library=$(realpath -m "${1:-$root/build/x86_64/src/libCofferlink-suselinux-x8664.so}")
# The connector's classes carry both shipped libraries, as its jar does.
library_i386=$(realpath -m "${2:-$root/build/release-i386/src/libCofferlink-suselinux-i386.so}")
cache=${COFFERLINK_CACHE:-/var/cache/cofferlink}
suite=bullseye
# What the suite needs in the root: the JVM, mount and unshare for the tests that fake a missing
# installation, and a compiler for the stand-in wallet.
packages=(openjdk-17-jre-headless mount util-linux gcc g++ libc6-dev)
old_root=$cache/debian11-root
stamp=$cache/debian11-root.stamp
stamp_text="debootstrap --variant=minbase $suite ${packages[*]}"

junit_clear
junit_open older-userland

fail() {
    echo "test-older-userland: $*" >&2
    junit_case "$*" failed
    junit_close
    echo "0 passed, 1 failed"
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (for debootstrap, chroot and the mount namespace)"
# debootstrap runs its chroot command split at blanks, so it cannot make a root in such a path.
[[ $cache != *[[:space:]]* ]] ||
    fail "COFFERLINK_CACHE=\"$cache\" holds a blank, in which debootstrap cannot make a root:" \
        "name a directory without one"

# The Debian mirror that apt uses here, so the root comes from the same registry.
debian_mirror() {
    local uri
    uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' |
        grep -E '/debian/?$' | head -1 || true)
    if [ -z "$uri" ]; then
        uri=$(awk '$1 == "deb" { print $2 }' /etc/apt/sources.list 2>/dev/null |
            grep -E '/debian/?$' | head -1 || true)
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}

root_is_current() {
    [ -d "$old_root" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$stamp_text" ]
}

# Makes the root when it is missing or was made from another package list. Runs hold a shared
# lock on it while they use it; making it takes the lock alone.
ensure_root() {
    mkdir -p "$cache"
    exec 9>"$cache/debian11-root.lock"
    flock -s 9
    root_is_current && return
    flock -x 9
    root_is_current && { flock -s 9; return; }
    if ! command -v debootstrap >/dev/null; then
        echo "=== older userland: installing debootstrap"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            debootstrap >/dev/null
    fi
    # Whatever an interrupted build left behind.
    rm -rf "$cache"/debian11-root.building.* "$cache"/debian11-root.old.*
    local building=$cache/debian11-root.building.$$
    local mirror
    mirror=$(debian_mirror)
    echo "=== older userland: making a Debian 11 root from $mirror (once)"
    local included
    included=$(IFS=, && echo "${packages[*]}")
    # debootstrap mounts /proc and /sys in the new root: a namespace of its own takes them away
    # however it ends.
    if ! unshare --mount --propagation private -- debootstrap --variant=minbase \
        --include="$included" "$suite" "$building" "$mirror" \
        >"$cache/debian11-root.log" 2>&1; then
        tail -30 "$cache/debian11-root.log" >&2
        rm -rf "$building"
        fail "debootstrap failed (log: $cache/debian11-root.log)"
    fi
    rm -f "$building"/var/cache/apt/archives/*.deb
    if [ -d "$old_root" ]; then
        mv -T "$old_root" "$cache/debian11-root.old.$$"
    fi
    rm -f "$stamp"
    mv -T "$building" "$old_root"
    echo "$stamp_text" >"$stamp"
    rm -rf "$cache/debian11-root.old.$$"
    flock -s 9
}

# The root's own JVMs: 17, and Debian 11's default, 11, which a dependency pulls in.
old_java=/usr/lib/jvm/java-$jdk-openjdk-amd64/bin/java

[ -f "$library" ] || fail "no deliverable at $library"
[ "$(basename "$library")" = libCofferlink-suselinux-x8664.so ] ||
    fail "$library is not the x86-64 deliverable"

work=$(mktemp -d)
layers=$(mktemp -d)
trap 'rm -rf "$work" "$layers"' EXIT
work=$(realpath "$work")
layers=$(realpath "$layers")

ensure_root

if [ -z "$class_path_file" ]; then
    # The suite's classes, compiled against the pom's Hadoop, and the test class path that Maven
    # computes for the Hadoop asked for, used unchanged inside.
    echo "=== older userland: compile the Java suite"
    class_path_file=$java_suite_class_path_file
    if [ -n "$hadoop" ]; then
        class_path_file=$work/classpath
    fi
    if ! java_suite_prepare "$library" "$library_i386" "$work/maven.log" ||
        { [ -n "$hadoop" ] && ! java_suite_class_path "$hadoop" "$class_path_file" "$work/maven.log"; }; then
        cat "$work/maven.log"
        fail "the Java suite does not compile"
    fi
fi
class_path=$(cat "$class_path_file")
[ -f "$class_path_file.jvm-options" ] || fail "no JVM options beside $class_path_file"
cp "$class_path_file.jvm-options" "$work/jvm-options"

# Which tests the launcher runs.
if [ -n "$tests" ]; then
    selection=()
    IFS=, read -r -a selected <<<"$tests"
    for class in "${selected[@]}"; do
        selection+=(--select-class "$class")
    done
else
    selection=(--scan-classpath "$java_suite_test_classes" --exclude-classname '.*\.SoakTest')
fi

# Runs inside the private mount namespace: lays out the root, builds the stand-in wallet with
# the root's compiler, fakes the installation and runs the suite.
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
old_root=$1 layers=$2 work=$3 root=$4 library=$5 old_java=$6 class_path=$7 hadoop_check=$8
shift 8
selection=("$@")
source "$root/scripts/lib/fake-installation.sh"
source "$root/scripts/lib/java-suite.sh"
mount --make-rprivate /

# Writes go to a tmpfs above the cached root, which stays as it was made.
mount -t tmpfs -o mode=0755 cofferlink-older-userland "$layers"
mkdir "$layers/upper" "$layers/work" "$layers/merged"
mount -t overlay cofferlink-older-userland \
    -o "lowerdir=$old_root,upperdir=$layers/upper,workdir=$layers/work" "$layers/merged"
new=$layers/merged
mount -t proc proc "$new/proc"
mount --rbind /dev "$new/dev"
mount -t tmpfs -o mode=1777 cofferlink-older-userland-tmp "$new/tmp"
# A user for the tests that run as another real user (uid 1000), as a node has its users:
# Hadoop's login needs a name for the process's user.
grep -q '^[^:]*:[^:]*:1000:' "$new/etc/passwd" ||
    echo 'cofferlink-test:x:1000:1000::/tmp:/bin/sh' >>"$new/etc/passwd"

# Host files at the same paths inside: the checkout and every class path entry read-only, the
# work directory writable.
bind() {
    local path=$1 mode=$2
    # A path named twice (a jar both on the class path and handed over) is bound once.
    ! mountpoint -q "$new$path" 2>/dev/null || return 0
    if [ -d "$path" ]; then
        mkdir -p "$new$path"
    else
        mkdir -p "$(dirname "$new$path")"
        touch "$new$path"
    fi
    mount --bind "$path" "$new$path"
    [ "$mode" = rw ] || mount -o remount,bind,ro "$new$path"
}
bind "$root" ro
IFS=: read -r -a entries <<<"$class_path"
# What the JVM options name (the SLF4J binding for child JVMs) besides the class path.
mapfile -t extra_binds < <(sed 's/^-D[^=]*=//' "$work/jvm-options")
for entry in "${entries[@]}" "$library" "${extra_binds[@]}"; do
    case $entry in
    "$root"/*) ;;
    *) [ ! -e "$entry" ] || bind "$entry" ro ;;
    esac
done
bind "$work" rw

# The wallet's package entry, as on a node where the wallet is installed under $prefix.
prefix=$work/prefix
fake_installation_register "$prefix" "$new"

inside() {
    chroot "$new" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root \
        LANG=C.UTF-8 "$@"
}

libc_version=$(inside getconf GNU_LIBC_VERSION)
echo "=== older userland: $libc_version, $(inside "$old_java" -version 2>&1 | head -1)"
if [ "$libc_version" != "glibc 2.31" ]; then
    echo "test-older-userland: the root has $libc_version, not Debian 11's glibc 2.31" >&2
    exit 1
fi

# Hadoop itself, without the connector: a release that does not support this Java is not the
# library's failure.
if [ "$hadoop_check" = true ]; then
    if ! login=$(inside "$old_java" -cp "$class_path" com.halvoren.connector.testing.HadoopLogin \
        2>&1); then
        echo "$login"
        echo "unsupported by Hadoop: $(sed -n "s/^Hadoop's error: //p" <<<"$login" | grep . ||
            tail -1 <<<"$login")"
        exit 3
    fi
    echo "=== older userland: $login"
fi

# The stand-in wallet and its tool, as standin/CMakeLists.txt builds them, and the test preload
# library, by the root's compiler: the host's builds need the host's newer C and C++ libraries.
echo "=== older userland: build the stand-in wallet with the root's compiler"
standin=$root/standin
built=$work/standin
mkdir -p "$built"
core=()
for source in "$standin"/src/*.cpp; do
    [ "$(basename "$source")" = EntryPoints.cpp ] || core+=("$source")
done
printf '{\n  global: HvWallet_*; HvWalletFactory_*;\n  local: *;\n};\n' >"$built/exports.map"
cxx=(g++ -std=c++17 -O2 -Wall -Wextra -fPIC -fno-gnu-unique -fvisibility=hidden
    -I"$standin/src" -I"$root/src")
inside "${cxx[@]}" -shared -DHVWALLET_STANDIN_RELEASE='"16.10"' \
    -Wl,--version-script="$built/exports.map" -o "$built/libhvwallet.so" \
    "$standin/src/EntryPoints.cpp" "${core[@]}" &
library_build=$!
inside "${cxx[@]}" -o "$built/hvwallet-standin" "$standin/cli/StandinTool.cpp" "${core[@]}" &
tool_build=$!
java_suite_build_preloads "" "$built" inside gcc
wait "$library_build"
wait "$tool_build"

mapfile -t jvm_options <"$work/jvm-options"
client=$(fake_installation_lay_out "$prefix" suselinux-x8664 "$built/libhvwallet.so" \
    "$built/hvwallet-standin")

# One JVM for the suite, with the settings that Surefire gives it. The soak stays on the host
# (scripts/test-java.sh): it measures the resident memory of the JVM it runs in against a bound set
# for the host's JVM and C library, and takes most of a run's time.
inside HVWALLET_STANDIN_STORE="$work/store" "$old_java" -Xcheck:jni \
    -Dcofferlink.library="$library" \
    -Dcofferlink.client="$client" \
    -Dcofferlink.standin.cli="$built/hvwallet-standin" \
    -Dcofferlink.unloadFailure.preload="$built/fail_wallet_unload.so" "${jvm_options[@]}" \
    -cp "$class_path" "${java_suite_launcher[@]}" "${selection[@]}" \
    --reports-dir="$work/reports" 2>&1 | tee "$work/suite.log"
INSIDE

echo "=== older userland: $(basename "$library") from $(dirname "$library")"
status=0
unshare --mount --propagation private -- bash "$work/inside.sh" "$old_root" "$layers" "$work" \
    "$root" "$library" "$old_java" "$class_path" "$hadoop_check" "${selection[@]}" || status=$?
if [ "$status" -eq 3 ] && [ "$hadoop_check" = true ]; then
    echo "0 passed, 0 failed"
    exit 3
fi
# The launcher wrote its reports inside the root, into the work directory that goes with it.
reports_dir=$(junit_dir "debian11-jdk$jdk")
if [ -n "$reports_dir" ] && [ -d "$work/reports" ]; then
    cp -R "$work/reports/." "$reports_dir/"
fi

# The launcher's counts. A test that did not pass was either skipped on purpose (disabled or
# aborted by an assumption) or failed, whether it failed itself or never started because its
# class's set-up failed.
log=$work/suite.log
count() { java_suite_count "$log" "$1"; }
passed=0
failed=0
skipped=0
if [ -f "$log" ] && [ -n "$(count found)" ]; then
    passed=$(count successful)
    skipped=$(($(count skipped) + $(count aborted)))
    failed=$(($(count found) - passed - skipped))
    if grep -qE "$java_suite_jni_complaint" "$log"; then
        echo "test-older-userland: the JVM's JNI checks complained" >&2
        junit_case "the JVM's JNI checks complained" failed
        failed=$((failed + 1))
    fi
    [ "$skipped" -eq 0 ] || echo "test-older-userland: $skipped test(s) skipped"
else
    echo "test-older-userland: the launcher gave no summary" >&2
    junit_case "the launcher gave no summary" failed
    failed=1
fi
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    echo "test-older-userland: the run failed (exit status $status)" >&2
    junit_case "the run failed (exit status $status)" failed
    failed=1
fi
junit_close
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
