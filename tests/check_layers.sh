#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The layering check passes on the tree as it is, and fails on a copy of it
# with each kind of fault planted in turn. check_layers.sh <source>
set -eu
source_dir=$1
check=$source_dir/scripts/check-layers
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

python3 "$check" "$source_dir" || fail "the tree itself breaks the layers"

# plant <what it should say> <shell command run in a fresh copy>
plant() {
    rm -rf "$scratch/tree"
    mkdir "$scratch/tree"
    (cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$scratch/tree")
    (cd "$scratch/tree" && sh -c "$2")
    if python3 "$check" "$scratch/tree" 2> "$scratch/err"; then
        fail "not caught: $1"
    fi
    grep -q "$1" "$scratch/err" || { cat "$scratch/err" >&2; fail "caught, but without \"$1\""; }
}

plant "a room above journal/" 'echo "#include \"savefile/save_file.h\"" >> journal/journal_file.h'
plant "a room above fileio/" 'echo "#include \"ui/prompts.h\"" >> fileio/crc32.cpp'
plant "but format/ is free of Qt" 'echo "#include <QString>" >> format/layout.h'
plant "circular includes" 'echo "#include \"fileio/b.h\"" > fileio/a.h && echo "#include \"fileio/a.h\"" > fileio/b.h'
plant "a room above backups/" 'echo "target_link_libraries(lm_backups PUBLIC lm_savefile)" >> backups/CMakeLists.txt'
plant "neither a room nor outside" 'mkdir extra && echo "int x;" > extra/x.cpp'
plant "which is not there" 'echo "#include \"fileio/gone.h\"" >> fileio/crc32.cpp'
echo "ok"
