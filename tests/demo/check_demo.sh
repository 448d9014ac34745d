#!/usr/bin/env bash
# Checks the main job, scripts/demo, on the YARN mini cluster (its default) and with --local,
# each run by the README's own command block: that it runs to its end, in lines of at most 120
# columns, shows every setting rewritten and read back by the map tasks (in
# containers, for both deliverables), a failure with the library's message and the published
# configuration redacted, never prints one of the wallet's values (nor its Base64 form, in which
# the job's configuration holds it), and leaves nothing behind; and that each missing
# prerequisite stops it with a message that names it. The missing prerequisites are faked in
# private mount namespaces, so the host is never changed. Needs root.
#
#   tests/demo/check_demo.sh
#
# Ends with "demo checks: N passed, N failed", the cluster demo's own tests counted, and fails
# when any check failed. Where COFFERLINK_REPORT_DIR is set (as the test command sets it), each
# check is a case of the JUnit report demo.xml there, and the cluster demo writes its tests'
# reports beside it (demo-cluster).
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
demo=$root/scripts/demo
passed=0
failed=0

if [ "$(id -u)" -ne 0 ]; then
    echo "check_demo: needs root (for the private mount namespaces)" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=tests/lib/demo-checks.sh
source "$root/tests/lib/demo-checks.sh"
junit_clear
junit_open demo
read_demo_secrets "$root/scripts/lib/demo-wallet.sh"

# --- the whole demo, on the cluster and in the local job runner --------------------------------

note_absent_host_paths

# check_run OUTPUT NAME: the shared checks of the output and the host, and that the demo's
# temporary directory is empty again.
check_run() {
    local left=()
    [ -z "$(ls -A "$scratch/tmp")" ] || left+=("its temporary directory")
    check_secrets_and_leftovers "$1" "$2" "${left[@]}"
}

# run_readme_block NAME OUTPUT: runs the command block marked NAME (in the README) as a user
# types it, in the checkout's root, with the demo's temporary directory under the check's own.
run_readme_block() {
    if ! find_marked_block tests/demo/check_demo.sh "$1"; then
        echo "$marked_error" >"$2"
        return 1
    fi
    (cd "$root" && TMPDIR=$scratch/tmp bash -euo pipefail -c "$marked_block") >"$2" 2>&1
}

mkdir "$scratch/tmp"
output=$scratch/demo.out
run_readme_block "the demo" "$output"
status=$?
if [ "$status" -eq 0 ] && grep -q '^Every wallet macro was replaced' "$output" &&
    grep -qE '^[0-9]+ passed, 0 failed(, [0-9]+ skipped)?$' "$output" && ! grep -q '^FAIL' "$output"; then
    pass "cluster: the demo runs to its end, every check of its own passed"
else
    failure "cluster: the demo exited with $status:"
    tail -n 40 "$output"
fi
# The demo's own tests count too (their reports are the demo's).
add_test_counts "$output"
# shellcheck disable=SC2016 # the pattern matches a literal "$hvwallet"
rewritten=$(grep -cE '^  (input|output) (user name|password) +\$hvwallet.* \*\*\*\* [0-9]+ bytes, tag [0-9a-f]{8}$' "$output")
shown=(
    "each x86-64 task ran in a container of its own"
    "each x86-64 task ran in a process of its own, not the client's"
    "each x86-64 task read the values of the client's own substitution"
    "each i386 task ran in a 32-bit JVM"
    "each i386 task read the values of the client's own substitution"
    "the x86-64 tasks substituted at the same moment"
)
missing=()
for line in "${shown[@]}"; do
    grep -qF "ok: $line" "$output" || missing+=("$line")
done
if [ "$rewritten" -eq 4 ] && [ ${#missing[@]} -eq 0 ]; then
    pass "cluster: all four credentials are shown rewritten, and the tasks' checks are shown"
else
    failure "cluster: $rewritten of four credential rows; not shown: ${missing[*]}"
fi
redacted=$(grep -cE '^  halvoren\.plugin\.(input|output)\.(username|password) = \*+\(redacted\)$' "$output")
# The message as one line again: the demo breaks it to fit its width.
message=$(sed -n '/^  ConnectorException: /,/^[^ ]/p' "$output" | sed '$d' | tr -s ' \n' ' ')
if grep -qE '^ ConnectorException: .*no item named "com\.halvoren\.MISSING"' <<<"$message" &&
    [ "$redacted" -eq 4 ] && grep -qE '^> Start private mount, network, UTS and PID namespaces$' "$output" &&
    grep -qE '^  JDK /.* [0-9][0-9.]*$' "$output" &&
    grep -qE '^  Hadoop [0-9.]+; Cofferlink library [0-9.]+' "$output"; then
    pass "cluster: shows the versions, the namespace step, a missing item's message and the redacted configuration"
else
    failure "cluster: the versions, the namespace step, the missing item or the $redacted redacted keys are not shown"
fi
check_run "$output" cluster
check_line_widths "$output" cluster

run_readme_block "the local demo" "$output"
status=$?
if [ "$status" -eq 0 ] && grep -q '^Every wallet macro was replaced' "$output"; then
    pass "local: the demo runs to its end and reports success"
else
    failure "local: the demo exited with $status:"
    tail -n 40 "$output"
fi

# A credential's row: its macro before, its masked value after, and the task's equal tag.
# shellcheck disable=SC2016 # the pattern matches a literal "$hvwallet"
rewritten=$(grep -cE '^(input|output) (user name|password) +\$hvwallet.* \*\*\*\* [0-9]+ bytes, tag ([0-9a-f]{8}) +no macro, tag \3$' "$output")
if [ "$rewritten" -eq 4 ]; then
    pass "local: all four credentials are shown rewritten, and the map task read the same values"
else
    failure "local: $rewritten of the four credential rows show a rewritten value read back by the task"
fi
check_run "$output" local
check_line_widths "$output" local

# --- --help and a bad argument ---------------------------------------------------------------

if "$demo" --help >"$scratch/help" 2>&1 && grep -q '^usage: scripts/demo' "$scratch/help" &&
    grep -q 'every secret masked' "$scratch/help"; then
    pass "--help says what the demo does"
else
    failure "--help:"
    cat "$scratch/help"
fi
"$demo" --frobnicate >"$scratch/bad" 2>&1
status=$?
if [ "$status" -eq 2 ] && grep -q 'unknown argument "--frobnicate"' "$scratch/bad"; then
    pass "an unknown argument is refused"
else
    failure "an unknown argument: exit $status"
    cat "$scratch/bad"
fi

# --- missing prerequisites -------------------------------------------------------------------
# Each case runs the demo in a private mount namespace in which one prerequisite is hidden or
# replaced by a fake that fails; the demo must stop early, naming what is missing.

fakes=$scratch/fakes
mkdir "$fakes"
chmod 755 "$scratch" "$fakes"
cp /usr/bin/uname "$fakes/real-uname"
cp "$(command -v unshare)" "$fakes/real-unshare"
cat >"$fakes/uname" <<EOF
#!/bin/sh
[ "\$1" = -s ] && { echo Darwin; exit 0; }
exec $fakes/real-uname "\$@"
EOF
cat >"$fakes/unshare" <<EOF
#!/bin/sh
for argument in "\$@"; do
    [ "\$argument" = --user ] && { echo "unshare: unshare failed: Operation not permitted" >&2; exit 1; }
done
exec $fakes/real-unshare "\$@"
EOF
chmod 755 "$fakes"/*
: >"$fakes/not-executable"

# The demo as the unprivileged user nobody runs from a copy of what it reads before its first
# build (scripts/, and cmake/ for the pinned zig version), with a temporary directory of its own:
# nobody need not reach the checkout, which may lie in a private (0700) directory.
nobody_checkout=$scratch/checkout
mkdir "$nobody_checkout"
cp -R "$root/scripts" "$root/cmake" "$nobody_checkout/"
chmod -R a+rX "$nobody_checkout"
mkdir "$scratch/nobody"
chown 65534:65534 "$scratch/nobody"
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if ! "${as_nobody[@]}" test -x "$nobody_checkout/scripts/demo"; then
    failure "the user nobody cannot reach $scratch: give TMPDIR a directory others may enter"
fi

# Rows: name | shell commands that hide the prerequisite | who runs the demo | expected message.
cases=(
    "not Linux|mount --bind $fakes/uname /usr/bin/uname|root|needs Linux (this is Darwin)"
    "no unshare|mount --bind $fakes/not-executable $(command -v unshare)|root|needs unshare"
    "no JDK|mount -t tmpfs none /usr/lib/jvm; unset JAVA_HOME|root|needs a JDK 17 or later"
    "an invalid JAVA_HOME|export JAVA_HOME=$fakes|root|JAVA_HOME is $fakes, which is not a JDK"
    "no user namespaces for a normal user|mount --bind $fakes/unshare $(command -v unshare)|nobody|this user cannot create user namespaces"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name hide user expected <<<"$row"
    run=("$demo")
    if [ "$user" = nobody ]; then
        run=("${as_nobody[@]}" env TMPDIR="$scratch/nobody" "$nobody_checkout/scripts/demo")
    fi
    unshare --mount --propagation private -- sh -c "$hide"' && exec "$@"' check "${run[@]}" \
        >"$scratch/case" 2>&1
    status=$?
    if [ "$status" -ne 0 ] && grep -qF -- "demo: $expected" "$scratch/case" &&
        ! grep -q '^> Build' "$scratch/case"; then
        pass "a missing prerequisite stops the demo with a clear message: $name"
    else
        failure "$name: exit $status, expected \"demo: $expected\" before any build:"
        cat "$scratch/case"
    fi
done

junit_close
echo "demo checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
