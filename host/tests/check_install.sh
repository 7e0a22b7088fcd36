#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds a host project with
# find_package(ewp4) and reads the pkg-config file, and runs the installed
# converter, which finds the installed module by itself.
# check_install.sh BUILD_DIR SOURCE_DIR WORK_DIR SAMPLE
set -euo pipefail
build=$1 source=$2 work=$3 sample=$4
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source/host/tests/consumer" -B "$work/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
read -r _ _ _ _ version module < <("$work/consumer/consumer")
[ "$version" = 30 ] || { echo "FAIL: interface version '$version'"; exit 1; }
[ -f "$module" ] || { echo "FAIL: module path $module is no file"; exit 1; }
case $module in "$work/prefix"/*) ;; *) echo "FAIL: $module outside the prefix"; exit 1 ;; esac
if command -v pkg-config >/dev/null; then
    export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib64/pkgconfig"
    pc_module=$(pkg-config --variable=module ewp4)
    [ -f "$pc_module" ] || { echo "FAIL: pkg-config module $pc_module is no file"; exit 1; }
    pkg-config --cflags ewp4 | grep -q -- "-I" || { echo "FAIL: no include flag"; exit 1; }
fi
env -u EWP4_MODULE "$work/prefix/bin/ewp4" text --fields placeholder "$sample" | grep -q "Acme Widgets Ltd" ||
    { echo "FAIL: the installed converter did not convert"; exit 1; }
# DOCX through the writers' library in the installed library folder.
if compgen -G "$work/prefix/lib*/libewp4_office.so" >/dev/null; then
    env -u EWP4_MODULE "$work/prefix/bin/ewp4" docx -o "$work/installed.docx" "$sample" &&
        [ -s "$work/installed.docx" ] || { echo "FAIL: the installed converter wrote no DOCX"; exit 1; }
fi

# The service through its library in the installed library folder.
if compgen -G "$work/prefix/lib*/libewp4_service.so" >/dev/null; then
    env -u EWP4_MODULE "$work/prefix/bin/ewp4" serve --help | grep -q "Usage: ewp4 serve" ||
        { echo "FAIL: the installed converter cannot serve"; exit 1; }
fi

# The man page, made from the converter's guide, reads with man and names
# every option of every command the converter has; its exit status table
# keeps a code and its meaning on one line; FILES names both libraries.
share=$work/prefix/share
page=$share/man/man1/ewp4.1
[ -f "$page" ] || { echo "FAIL: no man page at $page"; exit 1; }
MANPAGER=cat MANWIDTH=100 man -l "$page" >"$work/man.txt" 2>"$work/man.err" || { echo "FAIL: man -l $page"; exit 1; }
[ ! -s "$work/man.err" ] || { echo "FAIL: man -l $page warns: $(cat "$work/man.err")"; exit 1; }
installed=$work/prefix/bin/ewp4
commands=$("$installed" --help | sed -n 's/^  \([a-z]*\) FILE\.\.\. .*/\1/p')
[ -n "$commands" ] || { echo "FAIL: no commands in ewp4 --help"; exit 1; }
for command in $commands; do
    for option in $("$installed" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -q -- "$option" "$work/man.txt" || { echo "FAIL: the man page lacks $command $option"; exit 1; }
    done
    grep -Eq "^ {7}([a-z]+, )*$command( |,|$)" "$work/man.txt" || { echo "FAIL: the man page lacks the command $command"; exit 1; }
done
for word in SOURCE_DATE_EPOCH EWP4_MODULE libewp4_office.so libewp4_service.so EXAMPLES "EXIT STATUS" FILES; do
    grep -q -- "$word" "$work/man.txt" || { echo "FAIL: the man page lacks $word"; exit 1; }
done
grep -Eq '^ +9 +converted, +but +damaged' "$work/man.txt" ||
    { echo "FAIL: the exit status table lost its columns: $(grep -A4 'EXIT STATUS' "$work/man.txt")"; exit 1; }

# The magic entry names the documents, and only them.
magic=$share/ewp4/magic
for document in "$source"/samples/*.ewp "$build/samples/long.ewp"; do
    file -b -m "$magic" "$document" | grep -q "Enable Word Processor 4.x document" ||
        { echo "FAIL: file -m does not identify $document: $(file -b -m "$magic" "$document")"; exit 1; }
done
file -b --mime-type -m "$magic" "$source/samples/letter.ewp" | grep -qx application/x-enable-wp4 ||
    { echo "FAIL: no MIME type from the magic entry"; exit 1; }
printf '\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >"$work/zeros"
for other in "$source/README.md" "$source/samples/make_samples.cpp" "$build/libewp4.so" "$work/zeros" \
    "$source/samples/expected/letter.txt"; do
    if file -b -m "$magic" "$other" | grep -q "Enable Word Processor"; then
        echo "FAIL: file -m calls $other a document"; exit 1
    fi
done

# The MIME type builds into a shared-mime-info database.
[ -f "$share/mime/packages/ewp4.xml" ] || { echo "FAIL: no MIME package"; exit 1; }
if command -v update-mime-database >/dev/null; then
    update-mime-database "$share/mime" >/dev/null 2>&1
    grep -q "application/x-enable-wp4" "$share/mime/types" ||
        { echo "FAIL: the MIME type is not in the database"; exit 1; }
fi

# Completion: bash completes commands and options; zsh reads its file.
bash_completion=$share/bash-completion/completions/ewp4
# shellcheck disable=SC2016 # expanded by the inner shell
complete_words() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ewp4; echo "${COMPREPLY[*]}"' \
        _ "$bash_completion" "$@"
}
# The commands come from the program: every one it lists, and no other.
ewp4=$work/prefix/bin/ewp4
complete_words "$ewp4" te | grep -qw text || { echo "FAIL: bash does not complete 'te'"; exit 1; }
for command in $("$ewp4" help --commands | cut -f1); do
    complete_words "$ewp4" "${command:0:2}" | grep -qw "$command" ||
        { echo "FAIL: bash does not complete '$command'"; exit 1; }
done
[ "$(complete_words "$ewp4" "" | wc -w)" -eq $(($("$ewp4" help --commands | wc -l) + 4)) ] ||
    { echo "FAIL: bash offers other commands: $(complete_words "$ewp4" "")"; exit 1; }
for command in $commands; do
    [ "$command" = info ] || complete_words "$ewp4" "$command" --no-cl | grep -qw -- --no-clobber ||
        { echo "FAIL: bash does not complete $command --no-cl"; exit 1; }
done
complete_words "$ewp4" info --js | grep -qw -- --json || { echo "FAIL: bash does not complete '--js'"; exit 1; }
[ -f "$share/zsh/site-functions/_ewp4" ] || { echo "FAIL: no zsh completion"; exit 1; }
if command -v zsh >/dev/null; then
    zsh -n "$share/zsh/site-functions/_ewp4" || { echo "FAIL: zsh completion does not parse"; exit 1; }
fi
echo "install: passed"
