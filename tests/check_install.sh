#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Validates the desktop entry and the metainfo, installs into a scratch
# prefix, builds the Debian package and holds it to Debian's standards
# (lintian, hardening-check): check_install.sh <source> <build>.
set -eu
source_dir=$1
build_dir=$2
app_id=io.github.lanternmoss.lanternmoss
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

desktop-file-validate "$source_dir/res/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$source_dir/res/$app_id.metainfo.xml"
appstream-util validate-relax --nonet "$source_dir/res/$app_id.metainfo.xml"
grep -qx "Exec=lanternmoss %f" "$source_dir/res/$app_id.desktop"
grep -qx "Exec=lanternmoss --show-backups" "$source_dir/res/$app_id.desktop"

cmake --install "$build_dir" --prefix "$scratch/usr" > /dev/null
for file in bin/lanternmoss bin/lanternmoss-prelaunch share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/icons/hicolor/16x16/apps/$app_id.png share/icons/hicolor/32x32/apps/$app_id.png \
    share/icons/hicolor/48x48/apps/$app_id.png share/icons/hicolor/64x64/apps/$app_id.png \
    share/icons/hicolor/128x128/apps/$app_id.png share/icons/hicolor/256x256/apps/$app_id.png \
    share/icons/hicolor/scalable/apps/$app_id.svg share/man/man1/lanternmoss.1.gz \
    share/man/man1/lanternmoss-prelaunch.1.gz \
    share/doc/lanternmoss/copyright share/doc/lanternmoss/changelog.gz; do
    [ -f "$scratch/usr/$file" ] || { echo "not installed: $file"; exit 1; }
done
for size in 48 128 256; do
    file "$scratch/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q "$size x $size"
done

cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" > /dev/null
package=$(ls "$scratch"/package/lanternmoss_*.deb)
dpkg-deb -f "$package" Depends | grep -q libqt6widgets6
dpkg-deb -f "$package" Recommends | grep -q xdg-utils  # opening the backups folder
dpkg-deb -f "$package" Version | grep -qx "1.0.0.1"
dpkg-deb -c "$package" | grep -q "usr/share/applications/$app_id.desktop"

# No error and no warning; the notice about running as root is not one.
lintian --fail-on error,warning "$package"

# The installed program: hardened, no RUNPATH, no compiler notes. Debian
# 12's own C start-up files carry no CET marks, so no program linked here
# can pass the control-flow check, which Debian does not ask for either.
dpkg-deb -x "$package" "$scratch/root"
program="$scratch/root/usr/bin/lanternmoss"
hardening-check --nocfprotection "$program"
if readelf -d "$program" | grep -Eq "RUNPATH|RPATH"; then echo "has a RUNPATH"; exit 1; fi
if readelf -S "$program" | grep -q "\.comment"; then echo "has a .comment section"; exit 1; fi
echo "install and package look right"
