#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
# lanternmoss-prelaunch run as Steam, Lutris and Heroic run it, with a save,
# with none, with one the game still holds, and twice: the game (a stand-in)
# starts every time with its arguments intact, the save is reset or left
# alone as it should be, and a failure is reported where the player looks.
# check_prelaunch.sh <build>
set -eu
build_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A player's home with the program and the script installed as the install
# gives them, a folder of stand-ins first on PATH, and a game whose folder
# and arguments hold spaces and quotes.
home=$scratch/home
bin=$home/.local/bin
mkdir -p "$bin" "$scratch/stubs" "$home/.config" "$scratch/game dir/Save"
cp "$build_dir/lanternmoss" "$build_dir/lanternmoss-prelaunch" "$bin/"
# The stand-in for notify-send records the notice, then hands it over through
# a FIFO: the script sends it in the background, and the test waits for it.
mkfifo "$scratch/notices"
cat > "$scratch/stubs/notify-send" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >> "$scratch/notified"
timeout 10 sh -c 'echo sent > "\$1"' -- "$scratch/notices"
EOF
cat > "$scratch/game dir/game" <<EOF
#!/bin/sh
pwd > "$scratch/game-folder"
printf '%s\n' "\$@" > "$scratch/game-arguments"
EOF
chmod +x "$scratch/stubs/notify-send" "$scratch/game dir/game"
save="$scratch/game dir/Save/Game00.sav"
printf '[Misc]\nDiabloSavedGamePath=%s\n' "$save" > "$home/.config/lanternmoss.INI"
expected_arguments=$(printf '%s\n' "--windowed" "a b  c" "it's \"quoted\"" "" "%command%")

# A save the program accepts: its signature, then zeros to the end of the
# second reset marker.
make_save() {
    { printf 'MSD'; head -c 20000 /dev/zero; } > "$save"
}

in_session() {
    env -i HOME="$home" PATH="$scratch/stubs:$bin:/usr/bin:/bin" "$@"
}

# launch <launcher>: runs the script as that launcher would, from the game's
# folder, then the game as the launcher then does.
launch() {
    rm -f "$scratch/game-arguments" "$scratch/game-folder"
    cd "$scratch/game dir"
    case $1 in
    steam)
        # The README's launch options, %command% replaced by the game's
        # command line as Steam quotes it, run by a shell.
        options='~/.local/bin/lanternmoss-prelaunch %command%'
        game="'$scratch/game dir/game' --windowed 'a b  c' 'it'\\''s \"quoted\"' '' '%command%'"
        in_session SteamAppId=2000 sh -c "${options%%%command%}$game" 2> "$scratch/err" ||
            fail "steam: the launch options failed"
        ;;
    lutris | heroic)
        # The pre-launch script, waited for, then the game on its own.
        in_session LUTRIS_GAME_UUID=1 HEROIC_APP_NAME=diablo "$bin/lanternmoss-prelaunch" 2> "$scratch/err" ||
            fail "$1: the pre-launch script failed, so the game would not start"
        "$scratch/game dir/game" --windowed "a b  c" "it's \"quoted\"" "" "%command%"
        ;;
    esac
    cd "$scratch"
    [ -f "$scratch/game-arguments" ] || fail "$1: the game did not start"
    [ "$(cat "$scratch/game-arguments")" = "$expected_arguments" ] || fail "$1: the game's arguments changed"
    [ "$(cat "$scratch/game-folder")" = "$scratch/game dir" ] || fail "$1: the game started in another folder"
}

reported() {
    timeout 10 sh -c 'read -r notice < "$1"' -- "$scratch/notices" || fail "no notification came for: $1"
    grep -q "$1" "$home/.local/state/lanternmoss/launch.log" 2>/dev/null || fail "not in launch.log: $1"
    grep -q "$1" "$scratch/notified" 2>/dev/null || fail "not notified: $1"
}

for launcher in steam lutris heroic; do
    rm -rf "$home/.local/state" "$home/.local/share" "$scratch/notified"

    # A save: reset, nothing reported, and reset again at the next start.
    make_save
    before=$(cksum < "$save")
    launch "$launcher"
    first=$(cksum < "$save")
    [ "$first" != "$before" ] || fail "$launcher: the save was not reset"
    [ ! -e "$scratch/notified" ] || fail "$launcher: a reset that worked was reported"
    "$bin/lanternmoss" --show "$save" > /dev/null || fail "$launcher: the reset left no save"
    launch "$launcher"
    [ "$(ls "$home/.local/share/lanternmoss/backups/"*/Game00-*.sav | wc -l)" -eq 2 ] ||
        fail "$launcher: the second start made no backup of its own"

    # The game still holds the save: left alone, reported, the game starts.
    make_save
    before=$(cksum < "$save")
    sleep 60 < "$save" &
    holder=$!
    launch "$launcher"
    kill "$holder"
    holder=
    [ "$(cksum < "$save")" = "$before" ] || fail "$launcher: a held save was written"
    reported "Couldn't open file!"
    grep -q "^[0-9-]* [0-9:]* .*Game00.sav: Couldn't open file!" "$home/.local/state/lanternmoss/launch.log" ||
        fail "$launcher: the log line lacks the time or the save"

    # No save yet (a new install or character): reported, the game starts.
    rm -f "$save"
    launch "$launcher"
    [ ! -e "$save" ] || fail "$launcher: a save was created"
    reported "That file does not exist."
done

# Given a save of its own with --save, and with the program missing.
make_save
before=$(cksum < "$save")
other="$scratch/other save.sav"
cp "$save" "$other"
"$bin/lanternmoss-prelaunch" --save "$other" true 2> /dev/null || fail "--save: the command did not run"
[ "$(cksum < "$other")" != "$before" ] || fail "--save: that save was not reset"
[ "$(cksum < "$save")" = "$before" ] || fail "--save: the remembered save was reset instead"
mkdir "$scratch/alone"
cp "$bin/lanternmoss-prelaunch" "$scratch/alone/"
env -i HOME="$home" PATH="$scratch/stubs:/usr/bin:/bin" "$scratch/alone/lanternmoss-prelaunch" true 2> /dev/null ||
    fail "without the program, the game did not start"
reported "lanternmoss could not be run"
echo "ok"
