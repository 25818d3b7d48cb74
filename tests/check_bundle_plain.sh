#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The archive of scripts/bundle on a plain system: a minimal Debian 12
# holding only the X client libraries every desktop has, and no Qt, no ICU
# and none of the xcb-util libraries. Entered with chroot, the X socket bound
# in, the archive's program shows its window and resets a save. The system
# is made once with debootstrap and kept in ~/.cache/lanternmoss-tests.
# Needs root; skipped without, or where the system cannot be had.
# check_bundle_plain.sh <source> <build>
set -eu
source_dir=$1
build_dir=$(cd "$2" && pwd)
skip=77  # CTest's SKIP_RETURN_CODE

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap > /dev/null || ! unshare -m true 2> /dev/null; then
    echo "skipped: needs root, unshare -m and debootstrap" >&2
    exit $skip
fi

# What every desktop has, by Debian's names.
desktop="libx11-6 libx11-xcb1 libxcb1 libxext6 libxrender1 libxi6 libxrandr2 libxfixes3 libxcursor1 libsm6 libice6
    libfontconfig1 fonts-dejavu-core libfreetype6 libpng16-16 libharfbuzz0b libglib2.0-0 libdbus-1-3
    libxkbcommon0 libgl1 libegl1"
# What it must not have, though the above may pull it in.
absent='^(libicu|libqt6|qt6-|libxcb-(icccm|image|keysyms|render-util|util|cursor)|libxkbcommon-x11)'

cache=${XDG_CACHE_HOME:-$HOME/.cache}/lanternmoss-tests
system=$cache/bookworm-plain-desktop.tar
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
mkdir "$root"
if [ ! -f "$system" ]; then
    mkdir -p "$cache"
    if ! debootstrap --variant=minbase --include="$(echo $desktop | tr ' ' ',')" bookworm "$root" \
        http://deb.debian.org/debian > "$scratch/debootstrap.log" 2>&1; then
        tail -n 5 "$scratch/debootstrap.log" >&2
        echo "skipped: debootstrap could not make the plain system (no network?)" >&2
        exit $skip
    fi
    unwanted=$(chroot "$root" dpkg-query -W -f '${Package}\n' | grep -E "$absent" || true)
    # shellcheck disable=SC2086 # a list of package names
    [ -z "$unwanted" ] || chroot "$root" dpkg --purge --force-depends $unwanted > /dev/null
    chroot "$root" apt-get clean
    tar -C "$root" -cf "$system.new" .
    mv -f "$system.new" "$system"
else
    tar -C "$root" -xf "$system"
fi
if find "$root/usr/lib" "$root/lib" -name 'libQt6*' -o -name 'libicu*' -o -name 'libxcb-icccm*' -o -name 'libxcb-util*' |
    grep -q .; then
    fail "the plain system holds Qt, ICU or xcb-util"
fi

archive=$(LANTERNMOSS_BUILD_DIR=$build_dir "$source_dir/scripts/bundle" | tail -n 1)
player=$root/home/player
mkdir -p "$player"
tar -C "$player" -xzf "$archive"
{ printf 'MSD'; head -c 20000 /dev/zero; } > "$player/Game00.sav"
chown -R 65534:65534 "$player"
program=/home/player/$(basename "$archive" .tar.gz)/bin/lanternmoss

# A server that says when it is ready, its socket bound into the system.
mkfifo "$scratch/ready"
Xvfb -displayfd 3 -nolisten tcp 3> "$scratch/ready" > /dev/null 2>&1 &
server=$!
trap 'kill $server 2> /dev/null; rm -rf "$scratch"' EXIT
read -r number < "$scratch/ready"

cat > "$scratch/inside" <<EOF
set -eu
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
as_player() {
    chroot --userspec=65534:65534 "$root" env -i HOME=/home/player PATH=/usr/bin:/bin DISPLAY=:$number "\$@"
}
as_player "$program" --reset --random /home/player/Game00.sav > /dev/null
as_player "$program" /home/player/Game00.sav &
window=\$!
if ! DISPLAY=:$number timeout 30 xdotool search --sync --onlyvisible --name '^Lanternmoss/Reseed Utility$' > /dev/null; then
    kill \$window 2> /dev/null
    exit 3
fi
kill \$window
wait \$window 2> /dev/null || true
EOF
before=$(cksum < "$player/Game00.sav")
status=0
unshare -m sh "$scratch/inside" || status=$?
[ "$status" -ne 3 ] || fail "the window did not show on the plain system"
[ "$status" -eq 0 ] || fail "--reset failed on the plain system"
[ "$(cksum < "$player/Game00.sav")" != "$before" ] || fail "the save was not reset"
echo "ok"
