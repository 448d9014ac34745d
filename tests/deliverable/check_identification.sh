#!/bin/sh
# Operators identify the deliverable with strings(1); every identification string must be kept,
# and the version must be the release's, as the build gives it. The connector's loader reads them
# from their own section, .cofferlink.ident, before it loads the file: they must all lie there too.
#
#   check_identification.sh LIBRARY VERSION
set -eu
library=$1
version=$2
name=$(basename "$library")
section=$(mktemp)
found=$(mktemp)
trap 'rm -f "$section" "$found"' EXIT
status=0

# Checks the identification strings that strings(1) finds in the file $1; $2 names it.
check_strings() {
    strings -a "$1" >"$found"
    for expected in \
        "Cofferlink native library CompanyName: HALVOREN" \
        "Cofferlink native library FileDescription: Cofferlink native library" \
        "Cofferlink native library OriginalFileName: $name" \
        "Cofferlink native library ProductVersion: $version"; do
        if ! grep -q -x -F "$expected" "$found"; then
            echo "missing identification string in $2: $expected" >&2
            status=1
        fi
    done
    grep -q '^Cofferlink native library ProductName: .' "$found" || {
        echo "missing identification string in $2: ProductName" >&2
        status=1
    }
}

check_strings "$library" "the file"
if objcopy -O binary --only-section=.cofferlink.ident "$library" "$section" && [ -s "$section" ]; then
    check_strings "$section" "its section .cofferlink.ident"
else
    echo "the file has no section .cofferlink.ident" >&2
    status=1
fi
exit $status
