#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The archive of scripts/bundle, unpacked by an ordinary user with the
# system's Qt hidden from the program (each Qt library bind-mounted over
# with an empty file, the plugins folder with an empty one): --version,
# --reset and the window under Xvfb work, and every Qt library and plugin
# it maps comes from the archive; installed from the archive, it keeps
# working once the unpacked folder is gone. Needs root, for the mounts and
# to act as nobody; skipped without. check_bundle.sh <source> <build>
set -eu
source_dir=$1
build_dir=$(cd "$2" && pwd)
skip=77  # CTest's SKIP_RETURN_CODE

if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2> /dev/null; then
    echo "skipped: needs root and unshare -m to hide the system's Qt" >&2
    exit $skip
fi
archive=$(LANTERNMOSS_BUILD_DIR=$build_dir "$source_dir/scripts/bundle" | tail -n 1)
[ -f "$archive" ] || { echo "FAIL: scripts/bundle made no archive" >&2; exit 1; }

scratch=$(mktemp -d)
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
user=$scratch/user
mkdir -p "$user/home" "$user/runtime"
chmod 700 "$user/runtime"
chown -R nobody "$user"

# Everything below runs in a mount namespace of its own, where the system's
# Qt is gone, and as nobody.
qt_libraries=$(dirname "$(find /usr/lib /lib -name 'libQt6Core.so.6*' -type f | head -n 1)")
cat > "$scratch/hidden" <<EOF
set -eu
for library in \$(find "$qt_libraries" -maxdepth 1 -name 'libQt6*' -type f); do
    mount --bind /dev/null "\$library"
done
mount -t tmpfs -o ro,size=1k tmpfs "$qt_libraries/qt6"
exec setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$user/home" PATH=/usr/bin:/bin \
    XDG_RUNTIME_DIR="$user/runtime" ARCHIVE="\$ARCHIVE" VERSION="\$VERSION" QT_LIBRARIES="$qt_libraries" sh "$scratch/as-player"
EOF
cat > "$scratch/as-player" <<'EOF'
set -eu
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cd "$HOME"
[ -z "$(head -c 4 "$QT_LIBRARIES/libQt6Core.so.6")" ] || fail "the system's Qt is not hidden"
[ -z "$(ls "$QT_LIBRARIES/qt6")" ] || fail "the system's Qt plugins are not hidden"
tar -xzf "$ARCHIVE"
top=$HOME/$(basename "$ARCHIVE" .tar.gz)
program=$top/bin/lanternmoss

"$program" --version | grep -qx "lanternmoss $VERSION" || fail "--version from the archive"
{ printf 'MSD'; head -c 20000 /dev/zero; } > Game00.sav
before=$(cksum < Game00.sav)
"$program" --reset --random "$HOME/Game00.sav" > /dev/null || fail "--reset from the archive"
[ "$(cksum < Game00.sav)" != "$before" ] || fail "--reset wrote nothing"

# The window, and what it maps, on a server that says when it is ready.
mkfifo ready
Xvfb -displayfd 3 -nolisten tcp 3> ready > /dev/null 2>&1 &
server=$!
trap 'kill $server 2> /dev/null' EXIT
read -r number < ready
DISPLAY=:$number
export DISPLAY
"$program" "$HOME/Game00.sav" &
window=$!
timeout 30 xdotool search --sync --onlyvisible --name '^Lanternmoss/Reseed Utility$' > /dev/null ||
    fail "the window did not show"
maps=$(grep -Eo '/[^ ]*(libQt6|/plugins/)[^ ]*' "/proc/$window/maps" | sort -u)
echo "$maps" | grep -q "libQt6Widgets" || fail "no Qt library mapped"
echo "$maps" | grep -q "/plugins/platforms/libqxcb.so" || fail "no platform plugin mapped"
if echo "$maps" | grep -v "^$top/lib/"; then
    fail "mapped from outside the archive"
fi
kill $window

# Installed from the archive, and the archive deleted.
"$top/install" > /dev/null || fail "the archive's install failed"
rm -rf "$top"
"$HOME/.local/bin/lanternmoss" --version | grep -qx "lanternmoss $VERSION" || fail "the installed copy does not run"
"$HOME/.local/bin/lanternmoss-prelaunch" --save "$HOME/Game00.sav" true || fail "the installed prelaunch failed"
[ ! -e "$HOME/.local/state/lanternmoss/launch.log" ] ||
    fail "the installed prelaunch reported: $(cat "$HOME/.local/state/lanternmoss/launch.log")"
"$HOME/.local/share/lanternmoss/uninstall" > /dev/null || fail "the installed uninstall failed"
[ ! -e "$HOME/.local/bin/lanternmoss" ] || fail "the uninstall left the program"
echo "ok"
EOF
version=$(basename "$archive" .tar.gz | sed 's/^lanternmoss-//; s/-x86_64$//')
cp "$archive" "$user/"
chown nobody "$user/$(basename "$archive")"
ARCHIVE="$user/$(basename "$archive")" VERSION=$version unshare -m sh "$scratch/hidden"
