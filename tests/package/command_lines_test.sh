#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The command-line programs answer --help and --version on standard output
# with status 0, and a bad argument with a one-line error and the usage on
# standard error and status 2, without doing anything else.
#
#   command_lines_test.sh VERSION KELVANOR-SCAN KELVANOR-SETUP ZR-KELVANOR
set -u

version=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

# run PROGRAM ARGS...: runs with a system root and home of its own, leaving
# the status in $status and the output in $tmp/out and $tmp/err.
run() {
    HOME="$tmp/home" KELVANOR_ROOT="$tmp/root" XDG_DATA_HOME="$tmp/data" \
        "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
    status=$?
}

for program in "$@"; do
    name=$(basename "$program")

    run "$program" --help
    [ "$status" -eq 0 ] || fail "$name --help: status $status"
    grep -q "^usage: $name" "$tmp/out" || fail "$name --help: no usage on standard output"
    [ -s "$tmp/err" ] && fail "$name --help: wrote to standard error"

    run "$program" --version
    [ "$status" -eq 0 ] || fail "$name --version: status $status"
    [ "$(cat "$tmp/out")" = "$name (ZR Kelvanor) $version" ] ||
        fail "$name --version: printed '$(cat "$tmp/out")'"
    [ -s "$tmp/err" ] && fail "$name --version: wrote to standard error"

    for bad in --bogus "--bogus --help" "extra --version" -; do
        # shellcheck disable=SC2086 # the words of $bad are separate arguments
        run "$program" $bad
        [ "$status" -eq 2 ] || fail "$name $bad: status $status"
        [ -s "$tmp/out" ] && fail "$name $bad: wrote to standard output"
        first=$(head -n 1 "$tmp/err")
        case "$first" in
        "$name: "?*) ;;
        *) fail "$name $bad: first line of the error is '$first'" ;;
        esac
        [ "$(grep -c "$name: " "$tmp/err")" -eq 1 ] || fail "$name $bad: more than one error line"
        grep -q "^usage: $name" "$tmp/err" || fail "$name $bad: no usage on standard error"
    done
    [ -e "$tmp/root" ] && fail "$name: a help or a bad argument made the system root"
    [ -e "$tmp/data" ] && fail "$name: a help or a bad argument wrote to the data folder"
    rm -rf "$tmp/root" "$tmp/data"
done

# A bad argument of the scan names what is wrong.
run "$1" --date 3:0:0 D
grep -q "^kelvanor-scan: .*--date.*3:0:0" "$tmp/err" || fail "kelvanor-scan: bad --date not named"
run "$1" D E
grep -q "^kelvanor-scan: more than one drive letter" "$tmp/err" ||
    fail "kelvanor-scan D E: the error does not say why"

# kelvanor-setup --launcher takes one absolute path of an executable file;
# anything else is a bad argument that names what is wrong and installs
# nothing.
setup=$2
printf 'not a program\n' >"$tmp/plain"
printf '#!/bin/sh\nexit 0\n' >"$tmp/starter"
chmod 644 "$tmp/plain"
chmod 755 "$tmp/starter"
# bad_launcher REASON ARGS...: kelvanor-setup ARGS is a bad argument whose
# error line holds REASON.
bad_launcher() {
    reason=$1
    shift
    run "$setup" "$@"
    [ "$status" -eq 2 ] || fail "kelvanor-setup $*: status $status"
    [ -s "$tmp/out" ] && fail "kelvanor-setup $*: wrote to standard output"
    first=$(head -n 1 "$tmp/err")
    case "$first" in
    "kelvanor-setup: "*"$reason"*) ;;
    *) fail "kelvanor-setup $*: the error line '$first' does not say '$reason'" ;;
    esac
    [ "$(grep -c "kelvanor-setup: " "$tmp/err")" -eq 1 ] ||
        fail "kelvanor-setup $*: more than one error line"
    grep -q "^usage: kelvanor-setup" "$tmp/err" || fail "kelvanor-setup $*: no usage on standard error"
    [ -e "$tmp/root" ] && fail "kelvanor-setup $*: a bad argument made the system root"
    [ -e "$tmp/data" ] && fail "kelvanor-setup $*: a bad argument wrote to the data folder"
    rm -rf "$tmp/root" "$tmp/data"
}
bad_launcher "needs the path" --launcher
bad_launcher "not an absolute path" --launcher ""
bad_launcher "not an absolute path" --launcher starter
bad_launcher "does not exist" --launcher "$tmp/missing"
bad_launcher "not an executable file" --launcher "$tmp/plain"
bad_launcher "not an executable file" --launcher "$tmp"
bad_launcher "unknown argument 'extra'" --launcher "$tmp/starter" extra
grep -q -- "--launcher PATH" "$tmp/err" || fail "kelvanor-setup: the usage does not name --launcher"

# With a sound launcher, setup installs and the menu entry it writes starts
# that launcher.
run "$setup" --launcher "$tmp/starter"
[ "$status" -eq 0 ] || fail "kelvanor-setup --launcher: status $status: $(cat "$tmp/out" "$tmp/err")"
[ -x "$tmp/root/drives/C/KELVANOR/ZRKELVA.EXE" ] || fail "kelvanor-setup --launcher installed nothing"
grep -qxF "Exec=\"$tmp/starter\"" "$tmp/data/applications/kelvanor.desktop" ||
    fail "kelvanor-setup --launcher: the menu entry does not start the launcher"

[ "$failures" -eq 0 ] || exit 1
echo "command lines: all checks passed"
