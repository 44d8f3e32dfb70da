#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The command-line programs answer --help (-h) and --version on standard
# output with status 0, and a bad argument with a one-line error and a pointer
# to --help on standard error and status 2, without doing anything else; "--"
# ends the options and a value may follow its option after "=". A write that
# fails (standard output or error on /dev/full) ends every tool with status 1
# and a message that names the error.
#
#   command_lines_test.sh VERSION KELVANOR-SCAN KELVANOR-SETUP ZR-KELVANOR \
#                         KELVANOR-HELP-REASONS KELVANOR-PICTURES
set -u

version=$1
shift
scan=$1
setup=$2
launcher=$3
help_reasons=$4
pictures=$5
set -- "$scan" "$setup" "$launcher"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

# expect_bad WHAT: the last run refused its command line: status 2, nothing on
# standard output, and on standard error one line naming the program and what
# is wrong, then the pointer to --help.
expect_bad() {
    [ "$status" -eq 2 ] || fail "$1: status $status"
    [ -s "$tmp/out" ] && fail "$1: wrote to standard output"
    first=$(head -n 1 "$tmp/err")
    case "$first" in
    "$name: "?*) ;;
    *) fail "$1: first line of the error is '$first'" ;;
    esac
    [ "$(sed -n 2p "$tmp/err")" = "Try '$name --help' for more information." ] ||
        fail "$1: the second line is '$(sed -n 2p "$tmp/err")', not the pointer to --help"
    [ "$(wc -l <"$tmp/err")" -eq 2 ] || fail "$1: $(wc -l <"$tmp/err") lines on standard error"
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

    for help in --help -h "-- --help" "--help extra"; do
        # shellcheck disable=SC2086 # the words of $help are separate arguments
        run "$program" $help
        case "$help" in
        --*--help)
            # After "--", "--help" is no option.
            expect_bad "$name $help"
            continue
            ;;
        esac
        [ "$status" -eq 0 ] || fail "$name $help: status $status"
        grep -q "^usage: $name" "$tmp/out" || fail "$name $help: no usage on standard output"
        [ -s "$tmp/err" ] && fail "$name $help: wrote to standard error"
    done

    run "$program" --version
    [ "$status" -eq 0 ] || fail "$name --version: status $status"
    [ "$(cat "$tmp/out")" = "$name (ZR Kelvanor) $version" ] ||
        fail "$name --version: printed '$(cat "$tmp/out")'"
    [ -s "$tmp/err" ] && fail "$name --version: wrote to standard error"

    for bad in --bogus --bogus=1 "--bogus --help" "extra --version" - -x --version=1; do
        # shellcheck disable=SC2086 # the words of $bad are separate arguments
        run "$program" $bad
        expect_bad "$name $bad"
    done
    [ -e "$tmp/root" ] && fail "$name: a help or a bad argument made the system root"
    [ -e "$tmp/data" ] && fail "$name: a help or a bad argument wrote to the data folder"
    rm -rf "$tmp/root" "$tmp/data"
done

# A bad argument of the scan names what is wrong.
name=kelvanor-scan
run "$scan" --date 3:0:0 D
grep -q "^kelvanor-scan: .*--date.*3:0:0" "$tmp/err" || fail "kelvanor-scan: bad --date not named"
run "$scan" --date=3:0:0 D
grep -q "^kelvanor-scan: .*--date.*3:0:0" "$tmp/err" || fail "kelvanor-scan: bad --date= not named"
run "$scan" D E
grep -q "^kelvanor-scan: more than one drive letter" "$tmp/err" ||
    fail "kelvanor-scan D E: the error does not say why"
for bad in "--threads" "--threads=" "--threads=0 D" "--fast=1 D" "-- -0 D" "D -- E"; do
    # shellcheck disable=SC2086 # the words of $bad are separate arguments
    run "$scan" $bad
    expect_bad "kelvanor-scan $bad"
done
run "$scan" --threads
grep -qxF "kelvanor-scan: option '--threads' needs a value" "$tmp/err" ||
    fail "kelvanor-scan --threads: '$(head -n 1 "$tmp/err")'"
run "$scan" --fast=1 D
grep -qxF "kelvanor-scan: option '--fast' takes no value" "$tmp/err" ||
    fail "kelvanor-scan --fast=1: '$(head -n 1 "$tmp/err")'"

# A system root to scan: drive D is the home, with one file the initial
# filters select.
mkdir -p "$tmp/home"
run "$setup"
[ "$status" -eq 0 ] || fail "kelvanor-setup: status $status: $(cat "$tmp/out" "$tmp/err")"
mkdir -p "$tmp/home/work"
printf 'x' >"$tmp/home/work/report.tmp"
found="$tmp/home/work/report.tmp"

# The same scan, however its options are written: a value after "=" or as the
# next word, the letter before or after the options or after "--".
for words in "--print D" "--threads=2 --print D" "--threads 2 --print -- D" \
    "D --print --threads=1" "--print --max-directories=100 D" "--print -- d"; do
    # shellcheck disable=SC2086 # the words of $words are separate arguments
    run "$scan" $words
    [ "$status" -eq 0 ] || fail "kelvanor-scan $words: status $status: $(cat "$tmp/err")"
    [ "$(cat "$tmp/out")" = "$found" ] || fail "kelvanor-scan $words: printed '$(cat "$tmp/out")'"
done
run "$scan" --date=2:2:100000 D
expect_bad "kelvanor-scan --date=2:2:100000 D"

# expect_write_error WHAT: the last run wrote into /dev/full: status 1 and the
# error named on standard error.
expect_write_error() {
    [ "$status" -eq 1 ] || fail "$1 >/dev/full: status $status"
    grep -q "No space left on device" "$tmp/err" ||
        fail "$1 >/dev/full: the error is not named: '$(cat "$tmp/err")'"
}
# full PROGRAM ARGS...: runs with standard output on /dev/full.
full() {
    HOME="$tmp/home" KELVANOR_ROOT="$tmp/root" XDG_DATA_HOME="$tmp/data" \
        "$@" >/dev/full 2>"$tmp/err" </dev/null
    status=$?
}
for words in "--print D" "-0 D" "--explain D" "--explain --kept D" "D" "--help" "-h" "--version"; do
    # shellcheck disable=SC2086 # the words of $words are separate arguments
    full "$scan" $words
    expect_write_error "kelvanor-scan $words"
done
for program in "$setup" "$launcher"; do
    for words in --help --version; do
        full "$program" $words
        expect_write_error "$(basename "$program") $words"
    done
done
full "$setup"
expect_write_error "kelvanor-setup (installing)"
for program in "$help_reasons" "$pictures"; do
    full "$program" --help
    expect_write_error "$(basename "$program") --help"
done
# With standard error on /dev/full, what the scan says there is lost: status 1.
HOME="$tmp/home" KELVANOR_ROOT="$tmp/root" "$scan" --print D >/dev/null 2>/dev/full
status=$?
[ "$status" -eq 1 ] || fail "kelvanor-scan --print D 2>/dev/full: status $status"

# The build's own tools read their command lines the same way.
for program in "$help_reasons" "$pictures"; do
    name=$(basename "$program")
    for help in --help -h; do
        run "$program" $help
        [ "$status" -eq 0 ] || fail "$name $help: status $status"
        grep -q "^usage: $name" "$tmp/out" || fail "$name $help: no usage on standard output"
    done
    for bad in --bogus --help=1 ""; do
        # shellcheck disable=SC2086 # the words of $bad are separate arguments
        run "$program" $bad
        expect_bad "$name $bad"
    done
done

# kelvanor-setup --launcher takes one absolute path of an executable file;
# anything else is a bad argument that names what is wrong and installs
# nothing.
rm -rf "$tmp/root" "$tmp/data"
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
    name=kelvanor-setup
    expect_bad "kelvanor-setup $*"
    [ -e "$tmp/root" ] && fail "kelvanor-setup $*: a bad argument made the system root"
    [ -e "$tmp/data" ] && fail "kelvanor-setup $*: a bad argument wrote to the data folder"
    rm -rf "$tmp/root" "$tmp/data"
}
bad_launcher "needs a value" --launcher
bad_launcher "not an absolute path" --launcher=
bad_launcher "more than once" --launcher "$tmp/starter" --launcher="$tmp/starter"
bad_launcher "not an absolute path" --launcher ""
bad_launcher "not an absolute path" --launcher starter
bad_launcher "does not exist" --launcher "$tmp/missing"
bad_launcher "not an executable file" --launcher "$tmp/plain"
bad_launcher "not an executable file" --launcher "$tmp"
bad_launcher "unknown argument 'extra'" --launcher "$tmp/starter" extra
run "$setup" --help
grep -q -- "--launcher PATH" "$tmp/out" || fail "kelvanor-setup: the usage does not name --launcher"

# With a sound launcher, setup installs and the menu entry it writes starts
# that launcher, the path given as the next word or after "=".
for words in "--launcher $tmp/starter" "--launcher=$tmp/starter" "-- " "--launcher=$tmp/starter --"; do
    rm -rf "$tmp/root" "$tmp/data"
    # shellcheck disable=SC2086 # the words of $words are separate arguments
    run "$setup" $words
    [ "$status" -eq 0 ] || fail "kelvanor-setup $words: status $status: $(cat "$tmp/out" "$tmp/err")"
    [ -x "$tmp/root/drives/C/KELVANOR/ZRKELVA.EXE" ] || fail "kelvanor-setup $words installed nothing"
    case "$words" in
    --launcher*)
        grep -qxF "Exec=\"$tmp/starter\"" "$tmp/data/applications/kelvanor.desktop" ||
            fail "kelvanor-setup $words: the menu entry does not start the launcher"
        ;;
    esac
done

[ "$failures" -eq 0 ] || exit 1
echo "command lines: all checks passed"
