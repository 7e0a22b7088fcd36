#!/usr/bin/env bash
# Runs the README's examples as a newcomer would: on a fresh copy of the
# tree (the files git knows, nothing built), with a home folder of its own,
# one block after another in one shell, each command as shown. The blocks
# marked as examples are the fenced ones whose info string is "sh example".
# run_examples.sh README WORK
set -euo pipefail
readme=$(realpath "$1") work=$2
source_tree=$(dirname "$readme")
rm -rf "$work" && mkdir -p "$work/tree" "$work/home"
work=$(realpath "$work")
(cd "$source_tree" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$work/tree"

# Each block opens with a line naming where it is in the README.
script=$work/examples.sh
awk -v file="$(basename "$readme")" '
    /^```sh example$/ { inside = 1; print "echo \"== " file ":" NR + 1 "\""; next }
    inside && /^```$/ { inside = 0; next }
    inside { print }
' "$readme" >"$script"
[ -s "$script" ] || { echo "FAIL: $readme has no examples"; exit 1; }
echo "$(grep -c '^echo "== ' "$script") example blocks, $(grep -vc '^echo "== ' "$script") commands"

if ! (cd "$work/tree" && HOME="$work/home" bash -euo pipefail "$script") >"$work/log" 2>&1; then
    cat "$work/log"
    echo "FAIL: a README example failed (the last block named above)"
    exit 1
fi
grep '^== ' "$work/log"
echo "readme examples: passed"
