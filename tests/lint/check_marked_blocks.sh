#!/usr/bin/env bash
# The command blocks that the checks run from the README and the pages of docs/: each line
# "<!-- SCRIPT runs the block below: NAME -->" there must mark one block, found in exactly one
# place, and name a script that exists and asks for NAME, so that moving or renaming a block
# fails here, in a second, rather than deep in the demo's, the cluster's or the consumer's check.
# First the reader itself (find_marked_block, tests/lib/demo-checks.sh) over a few small pages of
# its own: a block found in a page of docs/, and each way a block must not be found.
#
#   check_marked_blocks.sh CHECKOUT
set -uo pipefail

checkout=$(cd "$1" && pwd)
root=$checkout
# shellcheck source=tests/lib/demo-checks.sh
source "$checkout/tests/lib/demo-checks.sh"
problems=()

# --- the reader, over pages of its own -------------------------------------------------------

fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir "$fixture/docs"
marker() { printf '<!-- t.sh runs the block below: %s -->\n' "$1"; }
{
    echo '# Fixture'
    marker 'in two pages'
    printf '\n    echo readme\n'
    marker 'twice in a page'
    printf '\n    echo first\n\n'
    marker 'twice in a page'
    printf '\n    echo second\n'
} >"$fixture/README.md"
{
    echo '# A page'
    marker 'in a page'
    printf '\n    echo one \\\n        two\n    echo three\n\nProse after it.\n\n    echo not the block\n'
    marker 'in two pages'
    printf '\n    echo page\n'
    marker 'without a block'
    printf '\nProse where the block should be.\n\n    echo too far\n'
} >"$fixture/docs/page.md"

root=$fixture
if find_marked_block t.sh 'in a page' && [ "$marked_page" = docs/page.md ] &&
    [ "$marked_block" = $'echo one \\\n    two\necho three' ]; then
    echo "ok: a block in a page of docs/ is found whole, with its page"
else
    problems+=("the block in docs/page.md: page \"$marked_page\", block \"$marked_block\", ${marked_error:-no error}")
fi
# NAME, then what the reader's error must say.
refused=(
    'in two pages' 'marked 2 times: README.md:2 docs/page.md:11'
    'twice in a page' 'marked 2 times: README.md:5 README.md:9'
    'nowhere' 'no page (README.md, docs/*.md) marks a block "nowhere" for t.sh'
    'without a block' 'no indented block follows the marker of "without a block" in docs/page.md, line 14'
)
for ((i = 0; i < ${#refused[@]}; i += 2)); do
    name=${refused[i]} expected=${refused[i + 1]}
    if find_marked_block t.sh "$name"; then
        problems+=("the block \"$name\" was found, in $marked_page")
    elif [[ $marked_error != *"$expected"* ]]; then
        problems+=("the block \"$name\": \"$marked_error\", not \"$expected\"")
    else
        echo "ok: the block \"$name\" is refused: $marked_error"
    fi
done
root=$checkout

# --- the checkout's pages ----------------------------------------------------------------------

count=0
cd "$checkout" || exit 1
while IFS= read -r line; do
    count=$((count + 1))
    place=${line%%:<!--*}
    script=${line#*<!-- }
    script=${script%% runs the block below: *}
    name=${line#* runs the block below: }
    name=${name% -->}
    if ! find_marked_block "$script" "$name"; then
        problems+=("$place: $marked_error")
    elif [ ! -f "$script" ]; then
        problems+=("$place: the block \"$name\" names $script, which does not exist")
    elif ! grep -qF -- "\"$name\"" "$script"; then
        problems+=("$place: $script does not ask for the block \"$name\"")
    fi
done < <(grep -sHnE '^<!-- .* runs the block below: .* -->$' README.md docs/*.md)

if [ "$count" -eq 0 ]; then
    problems+=("no page of $checkout marks a command block")
fi
if [ ${#problems[@]} -gt 0 ]; then
    printf 'FAIL: %s\n' "${problems[@]}" >&2
    exit 1
fi
echo "marked blocks: all $count found once, each asked for by its script"
