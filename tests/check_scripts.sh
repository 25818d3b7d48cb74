#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The set-up scripts, with apt-get, dpkg-query, sudo, id and cmake stood in
# for and nothing installed: what scripts/run installs and builds, what
# install-deps says without root or sudo, and that apt-get is never let
# remove a package. check_scripts.sh <source>
set -eu
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
repo=$scratch/repo
stubs=$scratch/stubs
LOG=$scratch/log
export LOG
mkdir -p "$repo/build" "$stubs"
cp -r "$source_dir/scripts" "$repo/"

fail() {
    echo "FAIL: $*" >&2
    echo "--- log:" >&2
    cat "$LOG" >&2 || true
    exit 1
}

# The tools the scripts may use, and the stand-ins.
for tool in sh dirname grep cat sed sort mkdir; do
    ln -s "$(command -v "$tool")" "$stubs/$tool"
done
stub() {
    printf '#!/bin/sh\n%s\n' "$2" > "$stubs/$1"
    chmod +x "$stubs/$1"
}
# Every package is missing, or those named in $MISSING.
stub dpkg-query '[ -z "$MISSING" ] && exit 1
case " $MISSING " in *" $3 "*) exit 1 ;; esac
echo "install ok installed"'
stub id 'echo "${FAKE_UID:-0}"'
stub cmake 'echo "cmake $*" >> "$LOG"'
stub apt-get '
echo "apt-get $*" >> "$LOG"
case " $* " in *" install "*) ;; *) exit 0 ;; esac
case " $* " in
*" fuse3 "*)
    if [ -n "${CONFLICT:-}" ]; then
        case " $* " in *" --no-remove "*) echo "E: Packages need to be removed but remove is disabled." >&2; exit 100 ;; esac
        echo "REMOVED fuse" >> "$LOG"
    fi ;;
esac'
printf '#!/bin/sh\necho "started $*" >> "$LOG"\n' > "$repo/build/lanternmoss"
chmod +x "$repo/build/lanternmoss"
run() {
    : > "$LOG"
    env -i PATH="$stubs" LOG="$LOG" FAKE_UID="${FAKE_UID:-0}" CONFLICT="${CONFLICT:-}" MISSING="${MISSING:-}" \
        CTEST_STATUS="${CTEST_STATUS:-0}" \
        "$stubs/sh" "$@"
}

# scripts/run: only what the program needs, only the program, then it starts.
run "$repo/scripts/run" || fail "scripts/run failed"
installed=$(grep "apt-get install" "$LOG") || fail "scripts/run installed nothing"
for package in cmake ninja-build g++ qt6-base-dev; do
    echo "$installed" | grep -q " $package" || fail "scripts/run did not install $package"
done
for package in clang lintian xvfb openbox strace bindfs fuse3 libbenchmark-dev devscripts; do
    echo "$installed" | grep -q " $package\b" && fail "scripts/run installed $package, which only the tests need"
done
grep -qx "cmake --build build --target lanternmoss" "$LOG" || fail "scripts/run built more than the program"
grep -q "^started" "$LOG" || fail "scripts/run did not start the program"

# Not root and no sudo: the command to run as root, and a failure.
if FAKE_UID=1000 run "$repo/scripts/install-deps" test 2> "$scratch/err"; then
    fail "install-deps without root or sudo succeeded"
fi
grep -q "apt-get install --no-remove .*qt6-base-dev" "$scratch/err" || fail "install-deps did not say what to run as root"
grep -q "apt-get" "$LOG" && fail "install-deps ran apt-get without root or sudo"

# Not root and no sudo, with only the optional FUSE packages missing: the
# tests go on without them, and it says so.
FAKE_UID=1000 MISSING="bindfs fuse3" run "$repo/scripts/install-deps" test 2> "$scratch/err" \
    || fail "install-deps stopped although only optional packages were missing"
grep -q "bindfs fuse3 are missing" "$scratch/err" || fail "install-deps did not name the optional packages missing"
grep -q "skipped" "$scratch/err" || fail "install-deps did not say which tests will be skipped"
grep -q "apt-get" "$LOG" && fail "install-deps ran apt-get without root or sudo"

# Through sudo; where bindfs would cost a package, it is left out, and
# nothing is removed.
stub sudo 'echo "sudo" >> "$LOG"; exec "$@"'
FAKE_UID=1000 CONFLICT=1 run "$repo/scripts/install-deps" test 2> "$scratch/err" || fail "install-deps failed on the conflict"
grep -q "^sudo" "$LOG" || fail "install-deps did not go through sudo"
grep -q "REMOVED" "$LOG" && fail "apt-get was let remove a package"
grep "apt-get install" "$LOG" | grep -v -- "--no-remove" && fail "apt-get install without --no-remove"
grep -q "apt-get install .* xvfb" "$LOG" || fail "the test tools were not installed"
grep -q "skipped" "$scratch/err" || fail "install-deps did not say the FUSE tests will be skipped"
# scripts/test: every test run, the skipped ones listed with their reason,
# and a failure passed on.
stub ctest '
echo "ctest $*" >> "$LOG"
mkdir -p Testing/Temporary
printf "PASS   : TestA::one()\nSKIP   : TestA::fuse() needs root\n   Loc: [a.cpp(1)]\n" > Testing/Temporary/LastTest.log
exit "${CTEST_STATUS:-0}"'
run "$repo/scripts/test" > "$scratch/out" || fail "scripts/test failed"
grep -q "^ctest " "$LOG" || fail "scripts/test ran no tests"
grep -q "TestA::fuse() needs root" "$scratch/out" || fail "scripts/test did not list the skipped test"
grep -q "TestA::one" "$scratch/out" && fail "scripts/test listed a test that ran as skipped"
CTEST_STATUS=8 run "$repo/scripts/test" > "$scratch/out" && fail "scripts/test hid a failed test"
echo "ok"
