# shellcheck shell=bash
# What the checks of the demo and of the cluster job share: counting their checks (and the tests
# over a cluster run's record), the demo's made-up wallet values, looking for those values in
# what a run printed, and looking for what a run left on the host, and taking command blocks
# from the README and the pages of docs/. Source it from bash after setting root (the checkout),
# passed=0 and failed=0, then junit_open the suite's report: each check is also a case of it
# (scripts/lib/junit.sh), which the caller junit_closes at its end.

# shellcheck source=scripts/lib/junit.sh disable=SC2154 # root is the sourcing script's
source "$root/scripts/lib/junit.sh"

pass() {
    passed=$((passed + 1))
    echo "ok: $1"
    junit_case "$1" passed
}

failure() {
    failed=$((failed + 1))
    echo "FAIL: $1"
    junit_case "$1" failed
}

# add_test_counts OUTPUT: adds the counts of the last "N passed, N failed" line in OUTPUT (that of
# the tests over a cluster run's record, scripts/lib/demo-tests.sh, whose reports are their own)
# to passed and failed, for the suite's closing line; an OUTPUT without one counts as one
# failure more.
add_test_counts() {
    local counts tests_passed tests_failed
    counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$1" | tail -n 1)
    if [ -z "$counts" ]; then
        failed=$((failed + 1))
        return
    fi
    counts=${counts//[!0-9 ]/}
    read -r tests_passed tests_failed _ <<<"$counts"
    passed=$((passed + tests_passed))
    failed=$((failed + tests_failed))
}

# read_demo_secrets ITEMS: sets the array secrets to the values of ITEMS' lines
# add_item NAME "VALUE" (scripts/lib/demo-wallet.sh, as the demo puts them into the wallet), and
# counts a failure when a line is not understood or none is found.
read_demo_secrets() {
    local items=$1 lines
    mapfile -t secrets < <(sed -nE 's/^ *add_item [^ ]+ "([^"]*)"$/\1/p' "$items")
    lines=$(grep -cE '^ *add_item [^ ]+ "' "$items")
    if [ "${#secrets[@]}" -eq 0 ] || [ "${#secrets[@]}" -ne "$lines" ]; then
        failure "read the demo's items: $lines add_item lines, ${#secrets[@]} values understood"
    fi
}

# find_leaks FILE: sets the array leaks to what of the secrets FILE shows, in the clear or in
# Base64, described by length only.
find_leaks() {
    local file=$1 secret encoded
    leaks=()
    for secret in "${secrets[@]}"; do
        encoded=$(printf '%s' "$secret" | base64 -w0)
        grep -qF -- "$secret" "$file" && leaks+=("a value of ${#secret} bytes")
        grep -qF -- "$encoded" "$file" && leaks+=("the Base64 form of a value of ${#secret} bytes")
    done
}

# note_absent_host_paths: sets the array absent_before to the host paths that the demo and the
# cluster make inside their namespaces and that do not exist yet, for check_secrets_and_leftovers.
note_absent_host_paths() {
    local path
    absent_before=()
    for path in /var/lib/rpm/hvwallet16 /var/lib/cofferlink-wallet /tmp/cofferlink-yarn \
        /tmp/hadoop "/tmp/hadoop-$(id -un)"; do
        [ -e "$path" ] || absent_before+=("$path")
    done
}

# check_secrets_and_leftovers OUTPUT NAME [LEFT...]: checks that OUTPUT shows no wallet value, in
# the clear or in Base64, and that none of absent_before exists now; LEFT names what else the
# caller found left behind.
check_secrets_and_leftovers() {
    local output=$1 name=$2 path
    shift 2
    local left=("$@")
    find_leaks "$output"
    if [ ${#leaks[@]} -eq 0 ]; then
        pass "$name: no wallet value appears in the output, in the clear or in Base64"
    else
        failure "$name: the output shows: $(printf '%s; ' "${leaks[@]}")"
    fi
    for path in "${absent_before[@]}"; do
        [ -e "$path" ] && left+=("$path")
    done
    if [ ${#left[@]} -eq 0 ]; then
        pass "$name: nothing is left behind on the host"
    else
        failure "$name: left behind: ${left[*]}"
    fi
}

# find_marked_block SCRIPT NAME: finds the command block that the line
# "<!-- SCRIPT runs the block below: NAME -->" marks in README.md or a page of docs/ (the
# indented lines that follow it, after blank lines only, unindented), and sets marked_block to
# it and marked_page to its page, relative to the checkout; the caller runs it as a user types
# it, so that an edit of the page that breaks the command fails its check. Where no page marks
# it, more than one line marks it (in one page or in two) or no indented line follows the
# marker, sets marked_error to why and returns 1.
# shellcheck disable=SC2154,SC2034 # root is the sourcing script's; its caller reads marked_error
find_marked_block() {
    local marker="<!-- $1 runs the block below: $2 -->" places line
    marked_block='' marked_page='' marked_error=''
    mapfile -t places < <(cd "$root" && grep -sHnxF -- "$marker" README.md docs/*.md)
    if [ ${#places[@]} -eq 0 ]; then
        marked_error="no page (README.md, docs/*.md) marks a block \"$2\" for $1"
        return 1
    fi
    if [ ${#places[@]} -gt 1 ]; then
        places=("${places[@]%%:<!--*}")
        marked_error="the block \"$2\" for $1 is marked ${#places[@]} times: ${places[*]}"
        return 1
    fi
    marked_page=${places[0]%%:*}
    line=${places[0]#*:}
    line=${line%%:*}
    marked_block=$(awk -v marker="$line" '
        NR <= marker { next }
        /^    / { print substr($0, 5); taken = 1; next }
        taken || NF { exit }' "$root/$marked_page")
    if [ -z "$marked_block" ]; then
        marked_error="no indented block follows the marker of \"$2\" in $marked_page, line $line"
        return 1
    fi
}

# check_line_widths OUTPUT NAME: checks that no line of OUTPUT is wider than 120 columns
# (characters, in UTF-8).
check_line_widths() {
    local line number=0 wide=() LC_ALL=C.UTF-8
    while IFS= read -r line; do
        number=$((number + 1))
        [ "${#line}" -le 120 ] || wide+=("line $number (${#line} columns): ${line:0:70}…")
    done <"$1"
    if [ ${#wide[@]} -eq 0 ]; then
        pass "$2: every line of the output fits 120 columns"
    else
        failure "$2: ${#wide[@]} lines wider than 120 columns:"
        printf '  %s\n' "${wide[@]:0:8}"
    fi
}
