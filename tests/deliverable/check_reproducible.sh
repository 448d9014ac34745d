#!/bin/sh
# Two builds of one source tree in two different places must install the same bytes: the
# deliverables, their debug files and the notices. The first is the checkout's own build of
# each release preset named (release-x86_64 and release-i386 unless given), in BUILDS_DIR/PRESET
# as the presets lay it out, installed as it is built (the check builds nothing there, so that
# the demo may build there meanwhile; a tree older than the sources fails it). The second is a
# clean build of a copy of the tree at a path of another length, in a new build tree: every
# file of the library is compiled and linked anew there. Its zig cache (cmake/zig-compiler)
# starts as a copy of the first tree's, so that the C++ runtime and C library parts that zig
# builds once per tree are not built a second time, which would take as long as the rest of
# the check: a path that the first filling recorded in them shows in the search of the
# installed files below. Each build's presets install into one prefix, as a release does.
#
#   check_reproducible.sh SOURCE_DIR BUILDS_DIR [PRESET...]
set -eu
source_dir=$(cd "$1" && pwd)
builds=$(cd "$2" && pwd)
shift 2
[ $# -gt 0 ] || set -- release-x86_64 release-i386

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# The tree as checked out, with changes not yet committed, but without builds or anything else
# that git ignores.
copy_source() {
    mkdir -p "$1"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -c -o --exclude-standard | while IFS= read -r file; do
            [ ! -e "$file" ] || printf '%s\n' "$file"
        done | tar -cf - -T -) | tar -xf - -C "$1"
    else
        (cd "$source_dir" && tar -cf - --exclude='./build*' --exclude='./java/target' .) |
            tar -xf - -C "$1"
    fi
}

# Runs a build step with its output in the log $1, shown when the step fails.
logged() {
    log=$1
    shift
    if ! "$@" >>"$log" 2>&1; then
        cat "$log" >&2
        echo "failed: $*" >&2
        exit 1
    fi
}

first=$work/first
for preset in "$@"; do
    [ -f "$builds/$preset/CMakeCache.txt" ] ||
        { echo "no build of the $preset preset in $builds/$preset" >&2; exit 1; }
    logged "$work/first.log" cmake --install "$builds/$preset" --prefix "$first/install"
done

# A source path of another length than the checkout's, so that a path stamped anywhere also
# moves what follows it.
second=$work/the-second-copy
while [ $((${#second} + 4)) -eq ${#source_dir} ]; do
    second=${second}-x
done
copy_source "$second/src"
for preset in "$@"; do
    build=$second/build-$preset
    mkdir -p "$build"
    cp -a "$builds/$preset/zig-cache" "$build/zig-cache"
    (cd "$second/src" &&
        logged "$work/second.log" cmake --preset "$preset" -B "$build" -DCOFFERLINK_BUILD_TESTS=OFF)
    logged "$work/second.log" cmake --build "$build" --target cofferlink --parallel "$jobs"
    logged "$work/second.log" cmake --install "$build" --prefix "$second/install"
done

(cd "$first/install" && find . -type f | LC_ALL=C sort) >"$work/first.files"
(cd "$second/install" && find . -type f | LC_ALL=C sort) >"$work/second.files"
if ! cmp -s "$work/first.files" "$work/second.files"; then
    echo "the two builds installed different files:" >&2
    diff "$work/first.files" "$work/second.files" >&2 || true
    exit 1
fi
deliverables=$(grep -c '^\./lib/libCofferlink-.*\.so$' "$work/first.files" || true)
if [ "$deliverables" -ne $# ]; then
    echo "expected $# deliverables, found $deliverables:" >&2
    cat "$work/first.files" >&2
    exit 1
fi
status=0
# Equal bytes can still hide a path that both builds took from one place, such as a compiler's
# cache of its runtime filled by an earlier build: no file may name the checkout, its build
# trees, the copy or its builds.
for path in "$source_dir" "$builds" "$work"; do
    leaks=$(grep -r -l -F -e "$path" "$first/install" | tr '\n' ' ')
    if [ -n "$leaks" ]; then
        echo "installed files name $path: $leaks" >&2
        status=1
    fi
done
while IFS= read -r file; do
    if ! cmp "$first/install/$file" "$second/install/$file" >&2; then
        echo "differs between the two builds: $file" >&2
        status=1
    fi
done <"$work/first.files"
if [ $status -eq 0 ]; then
    echo "identical in both builds: $(tr '\n' ' ' <"$work/first.files")"
fi
exit $status
