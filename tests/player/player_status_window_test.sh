# The status line at the right end of the command bar, under a private X
# server: what a key just did shows for about three seconds, right-aligned,
# and "PAUSED" stays in red while the player is paused, a tempo other than
# 100 % and repeat in cyan. Also the seek,
# tempo and repeat keys say what they did. Usage: BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens
DEMO=$BUILD/auralens-demo.spc

. "$(dirname "$0")/player_window_lib.sh"
window_test_needs --demo Xvfb xdotool import convert
window_test_setup status
cp "$DEMO" "$T/a.spc"

player_window_ready() { xdotool mousemove --window "$WID" 300 300; }
press() { xdotool key "$@"; sleep 0.4; }

# The room right of the command bar's text: x 408-799, the bar's row.
STATUS_BOX="392x8+408+591"
shot() { import -window "$WID" "$T/s.png"; }
# pixels COLOUR: how many of that colour lie in the status room.
pixels() { convert "$T/s.png" -crop $STATUS_BOX +repage -depth 8 txt:- | grep -c "$1" || true; }
# leftmost COLOUR: window x of the leftmost pixel of that colour there.
leftmost() {
    convert "$T/s.png" -crop $STATUS_BOX +repage -depth 8 txt:- | grep "$1" |
        awk -F'[,:]' 'NR == 1 || $1 < m { m = $1 } END { if (NR) print m + 408; else print -1 }'
}
rightmost() {
    convert "$T/s.png" -crop $STATUS_BOX +repage -depth 8 txt:- | grep "$1" |
        awk -F'[,:]' '$1 > m { m = $1 } END { if (NR) print m + 408; else print -1 }'
}
# shows TEXT COLOUR WHAT: polls up to 2 s for TEXT's length of characters in
# COLOUR, right-aligned (its first glyph in the cell 8 * length left of the
# last column, since the font leaves out a glyph that touches the edge).
shows() {
    local want=$((799 - 8 * ${#1})) got
    for i in $(seq 10); do
        shot
        got=$(leftmost "$2")
        # ... and its last glyph in the last cell.
        [ "$got" -ge "$want" ] && [ "$got" -lt $((want + 8)) ] &&
            [ "$(rightmost "$2")" -ge 791 ] && return 0
        sleep 0.2
    done
    fail "$3: status text starts at x $got, expected \"$1\" from x $want"
}

if start_player --update_in_callback "$T/a.spc"; then
    shot
    [ "$(pixels '#FFFFFF')" = 0 ] && [ "$(pixels '#FF0000')" = 0 ] ||
        fail "the status room is not empty at the start"
    # The command bar itself is left alone.
    [ "$(convert "$T/s.png" -crop 400x8+0+591 +repage -depth 8 txt:- | grep -c '#FFFF00')" -gt 100 ] ||
        fail "no command bar"

    press space
    shows "Paused" '#FFFFFF' "after Space"
    cp "$T/s.png" "$BUILD/player_status_paused_message_shot.png" 2>/dev/null
    sleep 3.2
    shows "PAUSED" '#FF0000' "3 s into the pause"
    [ "$(pixels '#FFFFFF')" = 0 ] || fail "the message outlived its three seconds"
    cp "$T/s.png" "$BUILD/player_status_paused_shot.png" 2>/dev/null
    sleep 1
    shows "PAUSED" '#FF0000' "4 s into the pause"
    press space
    sleep 0.3
    shot
    [ "$(pixels '#FF0000')" = 0 ] || fail "PAUSED stayed after Space again"

    press period
    shows "Tempo 125 %" '#FFFFFF' "after ."
    cp "$T/s.png" "$BUILD/player_status_tempo_shot.png" 2>/dev/null
    press comma
    press comma
    shows "Tempo 75 %" '#FFFFFF' "after , ,"
    press comma; press comma; press comma
    shows "Tempo 25 %" '#FFFFFF' "at the slowest"
    # Between messages the tempo stays in view, in cyan; with repeat on too.
    sleep 3.2
    shows "TEMPO 25 %" '#00FFFF' "3 s at 25 %"
    press o
    sleep 3.2
    shows "TEMPO 25 %  REPEAT" '#00FFFF' "3 s at 25 % with repeat"
    cp "$T/s.png" "$BUILD/player_status_settings_shot.png" 2>/dev/null
    press o
    press period; press period; press period
    shows "Tempo 100 %" '#FFFFFF' "back at 100 %"
    sleep 3.2
    shot
    [ "$(pixels '#00FFFF')" = 0 ] && [ "$(pixels '#FFFFFF')" = 0 ] ||
        fail "the line is not empty at 100 % without repeat"

    press o
    shows "Repeat on" '#FFFFFF' "after O"
    press o
    shows "Repeat off" '#FFFFFF' "after O again"

    press bracketright
    # "Forward 5 s: m:ss", seven characters after the 11 of "Forward 5 s".
    shows "Forward 5 s: 0:00" '#FFFFFF' "after ]"
    cp "$T/s.png" "$BUILD/player_status_seek_shot.png" 2>/dev/null
    press bracketleft
    shows "Back 5 s: 0:00" '#FFFFFF' "after ["

    # Resuming drops the "Paused" message at once.
    press space
    shows "Paused" '#FFFFFF' "after Space"
    press space
    sleep 0.3
    shot
    [ "$(pixels '#FFFFFF')" = 0 ] && [ "$(pixels '#FF0000')" = 0 ] ||
        fail "the pause's message stayed after resuming"

    # The A-B loop: a message for each mark, then the loop in cyan.
    press a
    shows "Loop from A 0:00.0" '#FFFFFF' "after A"
    sleep 1
    press b
    shows "A-B loop to B 0:00.0" '#FFFFFF' "after B"
    sleep 3.2
    shows "A-B 0:00-0:00" '#00FFFF' "3 s into the A-B loop"
    cp "$T/s.png" "$BUILD/player_status_ab_shot.png" 2>/dev/null
    press b
    shows "A-B loop off" '#FFFFFF' "after B again"
    press e
    shows "Instruments written: 1" '#FFFFFF' "after E"

    press s
    shows "Saved picture a.png" '#FFFFFF' "after S"
    press m
    shows "Mask written a.msk" '#FFFFFF' "after M"
    cp "$T/s.png" "$BUILD/player_status_mask_shot.png" 2>/dev/null

    press q
    wait_exit
    [ "$STATUS" = 0 ] || fail "Q: status $STATUS"
else
    fail "window did not appear: $(cat "$T/out" "$T/err")"
fi

[ $FAILS = 0 ] || { echo "$FAILS failure(s)"; exit 1; }
echo "all checks passed"
