#!/bin/sh
# Two clean builds of one source tree, copied to two different places and built in two
# different directories, must install the same bytes: the deliverables, their debug files and
# the notices. Builds only the deliverables, for each configure preset named (release-x86_64
# and release-i386 unless given), and installs the two builds of a copy into one prefix, as a release does.
# Every build tree is new, and so is its zig cache (cmake/zig-compiler): the two builds share
# no compiled C++ runtime, as two machines with different cache histories would not.
#
#   check_reproducible.sh SOURCE_DIR [PRESET...]
set -eu
source_dir=$(cd "$1" && pwd)
shift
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

# Paths of different lengths, so that a path stamped anywhere also moves what follows it.
first=$work/first
second=$work/the-second-copy
for copy in "$first" "$second"; do
    copy_source "$copy/src"
    for preset in "$@"; do
        build=$copy/build-$preset
        log=$copy/build-$preset.log
        if ! { (cd "$copy/src" && cmake --preset "$preset" -B "$build" -DCOFFERLINK_BUILD_TESTS=OFF) &&
            cmake --build "$build" --target cofferlink --parallel "$jobs" &&
            cmake --install "$build" --prefix "$copy/install"; } >"$log" 2>&1; then
            cat "$log" >&2
            echo "building the $preset deliverable in $copy failed" >&2
            exit 1
        fi
    done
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
# cache of its runtime filled by an earlier build of this checkout: no file may name the
# checkout, either copy or any of their builds.
for path in "$source_dir" "$work"; do
    leaks=$(cd "$first/install" && grep -r -l -F -e "$path" . || true)
    if [ -n "$leaks" ]; then
        echo "installed files name $path:" $leaks >&2
        status=1
    fi
done
while IFS= read -r file; do
    if ! cmp "$first/install/$file" "$second/install/$file" >&2; then
        echo "differs between the two builds: $file" >&2
        status=1
    fi
done <"$work/first.files"
[ $status -ne 0 ] || echo "identical in both builds: $(tr '\n' ' ' <"$work/first.files")"
exit $status
