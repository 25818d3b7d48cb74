#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/install into a fresh home: the program runs from a new login
# shell, its manual pages are found, its menu entry starts it; installing
# again changes nothing; scripts/uninstall then removes exactly what was
# installed. check_user_install.sh <source> <build>
set -eu
source_dir=$1
build_dir=$(cd "$2" && pwd)
app_id=io.github.lanternmoss.lanternmoss
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

home=$scratch/home
cp -r /etc/skel "$home"  # as a new account starts
[ -f "$home/.profile" ] || fail "no /etc/skel/.profile to start a login shell with"
mkdir -p "$home/.local/bin" "$home/.local/share/lanternmoss/backups/a"
echo mine > "$home/.local/bin/mine"
echo copy > "$home/.local/share/lanternmoss/backups/a/Game00-0001.sav"
(cd "$home" && find . | sort) > "$scratch/before"

in_home() {
    env -i HOME="$home" TERM=dumb LANTERNMOSS_BUILD_DIR="$build_dir" PATH=/usr/bin:/bin "$@"
}
in_home sh "$source_dir/scripts/install" > "$scratch/out" || fail "scripts/install failed"
[ "$(tail -n 1 "$scratch/out")" = "$home/.local/bin/lanternmoss" ] || fail "the last line is not the program's path"

# A new login shell finds the program, and man its pages.
version=$(in_home bash -l -c 'lanternmoss --version') || fail "a login shell did not find lanternmoss"
echo "$version" | grep -q "^lanternmoss [0-9]" || fail "lanternmoss --version said: $version"
in_home bash -l -c 'command -v lanternmoss-prelaunch' > /dev/null || fail "a login shell did not find lanternmoss-prelaunch"
for page in lanternmoss lanternmoss-prelaunch; do
    in_home bash -l -c "man -w $page" | grep -q "^$home/.local/share/man/" || fail "man does not find $page"
done

# The menu's entry is valid and starts the installed program by its path.
entry=$home/.local/share/applications/$app_id.desktop
desktop-file-validate "$entry" || fail "the installed desktop entry is not valid"
grep -qx "Exec=$home/.local/bin/lanternmoss %f" "$entry" || fail "the entry does not start the installed program"
grep -qx "Exec=$home/.local/bin/lanternmoss --show-backups" "$entry" || fail "Show Backups does not start the installed program"
for file in icons/hicolor/256x256/apps/$app_id.png icons/hicolor/scalable/apps/$app_id.svg metainfo/$app_id.metainfo.xml; do
    [ -f "$home/.local/share/$file" ] || fail "not installed: $file"
done

# Installing again leaves the same files.
(cd "$home" && find . | sort) > "$scratch/installed"
in_home sh "$source_dir/scripts/install" > /dev/null || fail "installing again failed"
(cd "$home" && find . | sort) | diff "$scratch/installed" - || fail "installing again changed the files"

# Uninstalled: what was there before stays, as does an installed file the
# user changed since (and it says so); the rest goes, folders aside.
changed=$home/.local/share/metainfo/$app_id.metainfo.xml
echo "<!-- mine -->" >> "$changed"
if in_home sh "$source_dir/scripts/uninstall" > /dev/null 2> "$scratch/err"; then
    fail "scripts/uninstall did not say it left a changed file"
fi
grep -q "left $changed" "$scratch/err" || fail "scripts/uninstall did not name the changed file"
rm "$changed"
(cd "$home" && find . ! -type d | sort) > "$scratch/after"
(cd "$home" && while IFS= read -r path; do [ -d "$path" ] || echo "$path"; done < "$scratch/before") |
    diff - "$scratch/after" || fail "scripts/uninstall did not leave the files exactly as before"
echo "ok"
