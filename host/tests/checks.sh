# Checks shared by the command-line test scripts; they set $work first.
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect_exit CODE COMMAND...: runs it, keeps stdout and stderr in $work/out, $work/err.
expect_exit() {
    local want=$1; shift
    "$@" >"$work/out" 2>"$work/err"
    local got=$?
    [ "$got" -eq "$want" ] || fail "$* exited $got, expected $want; stderr: $(cat "$work/err")"
}
# same FILE EXPECTED: byte-for-byte comparison.
same() { cmp -s "$1" "$2" || { fail "$1 differs from $2"; diff "$2" "$1" | head -20; }; }
one_line_naming() {  # the error is one line and names the file and the reason
    local lines
    lines=$(wc -l <"$work/err")
    [ "$lines" -eq 1 ] || fail "expected one error line, got $lines: $(cat "$work/err")"
    grep -qF -- "$1" "$work/err" || fail "error does not name '$1': $(cat "$work/err")"
    grep -qF -- "$2" "$work/err" || fail "error does not give '$2': $(cat "$work/err")"
}
