#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Validates the desktop entry and the metainfo, installs into a scratch
# prefix and builds the Debian package: check_install.sh <source> <build>.
set -eu
source_dir=$1
build_dir=$2
app_id=io.github.lanternmoss.lanternmoss
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

desktop-file-validate "$source_dir/res/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$source_dir/res/$app_id.metainfo.xml"

cmake --install "$build_dir" --prefix "$scratch/usr" > /dev/null
for file in bin/lanternmoss share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/icons/hicolor/16x16/apps/$app_id.png share/icons/hicolor/32x32/apps/$app_id.png \
    share/icons/hicolor/48x48/apps/$app_id.png share/icons/hicolor/64x64/apps/$app_id.png \
    share/icons/hicolor/scalable/apps/$app_id.svg; do
    [ -f "$scratch/usr/$file" ] || { echo "not installed: $file"; exit 1; }
done
file "$scratch/usr/share/icons/hicolor/48x48/apps/$app_id.png" | grep -q "48 x 48"

cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" > /dev/null
package=$(ls "$scratch"/package/lanternmoss_*.deb)
dpkg-deb -f "$package" Depends | grep -q libqt6widgets6
dpkg-deb -f "$package" Version | grep -qx "1.0.0.1"
dpkg-deb -c "$package" | grep -q "usr/share/applications/$app_id.desktop"
echo "install and package look right"
