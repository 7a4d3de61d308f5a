# The keyboard under a private X server: voice mute and solo (rows dimmed),
# a click on a voice row, the hex-dump lock, the picture, the mask, pause,
# tune changes and quitting. Usage: BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens
DEMO=$BUILD/auralens-demo.spc

. "$(dirname "$0")/player_window_lib.sh"
window_test_needs --demo Xvfb xdotool import convert identify
window_test_setup keys

cp "$DEMO" "$T/a.spc"
# c.spc: untagged ("No tag" at every start).
mkspc "$T/c.spc" 27

# Keys go to the window under the pointer.
player_window_ready() { xdotool mousemove --window "$WID" 300 300; }

press() { xdotool key "$@"; sleep 0.4; }

# count SHOT W H X Y COLOUR: pixels of that colour in the box.
count() {
    convert "$1" -crop "$2x$3+$4+$5" +repage -depth 8 txt:- | grep -c "$6" || true
}

# rows: one letter per voice, the state its "v:" labels in the pitch and
# volume panels show: W white (heard), G grey (muted), ? anything else.
rows() {
    local s=$T/rows.png v p q out=
    import -window "$WID" "$s"
    for v in 0 1 2 3 4 5 6 7; do
        p=$(count "$s" 16 8 536 $((51 + 8 * v)) '#FFFFFF')
        q=$(count "$s" 16 8 536 $((132 + 10 * v)) '#FFFFFF')
        pg=$(count "$s" 16 8 536 $((51 + 8 * v)) '#7F7F7F')
        qg=$(count "$s" 16 8 536 $((132 + 10 * v)) '#7F7F7F')
        if [ "$p" -gt 0 ] && [ "$q" -gt 0 ] && [ "$pg" = 0 ] && [ "$qg" = 0 ]; then
            out=${out}W
        elif [ "$pg" -gt 0 ] && [ "$qg" -gt 0 ] && [ "$p" = 0 ] && [ "$q" = 0 ]; then
            out=${out}G
        else
            out=${out}?
        fi
    done
    echo "$out"
}

# expect_rows WANT WHAT: polls for up to 3 s.
expect_rows() {
    local got
    for i in $(seq 10); do
        got=$(rows)
        [ "$got" = "$1" ] && return 0
        sleep 0.3
    done
    fail "$2: rows $got, expected $1"
}

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

if start_player --update_in_callback "$T/a.spc" "$T/c.spc"; then
    expect_rows WWWWWWWW "at the start"
    press 2
    expect_rows WGWWWWWW "after 2"
    press 8
    expect_rows WGWWWWWG "after 8"
    import -window "$WID" "$T/muted.png"
    cp "$T/muted.png" "$BUILD/player_keys_muted_shot.png" 2>/dev/null
    press 0
    expect_rows WWWWWWWW "after 0"
    press shift+3
    expect_rows GGWGGGGG "after Shift+3"
    press shift+3
    expect_rows WWWWWWWW "after Shift+3 again"
    # A click on voice 4's pitch row, then on its volume row.
    xdotool mousemove --window "$WID" 600 $((51 + 8 * 4 + 3)) click 1
    expect_rows WWWWGWWW "after a click on row 4"
    xdotool mousemove --window "$WID" 600 $((132 + 10 * 4 + 5)) click 1
    expect_rows WWWWWWWW "after a click on row 4's volumes"
    xdotool mousemove --window "$WID" 300 300

    # L locks the dump ("locked" in red at (728, 220)), L again unlocks.
    press l
    import -window "$WID" "$T/l1.png"
    [ "$(count "$T/l1.png" 48 8 728 220 '#FF0000')" -gt 20 ] || fail "no LOCKED after L"
    press l
    import -window "$WID" "$T/l2.png"
    [ "$(count "$T/l2.png" 48 8 728 220 '#FF0000')" = 0 ] || fail "still LOCKED after L again"

    # S: the window as a.png beside the tune.
    press s
    grep -q "^Writing picture to '$T/a.png'\$" "$T/out" || fail "S: $(cat "$T/out")"
    [ "$(identify -format '%wx%h' "$T/a.png" 2>/dev/null)" = 800x600 ] || fail "no 800x600 a.png"

    # M: the mask.
    press m
    grep -q "^Writing mask to '$T/a.msk'\$" "$T/out" || fail "M: $(cat "$T/out")"
    [ "$(size_of "$T/a.msk")" = 32 ] || fail "no 32-byte mask after M"

    # Space: the clock line stands still while paused and moves again after.
    clock() { import -window "$WID" "$T/c.png"; convert "$T/c.png" -crop 256x8+540+468 +repage -depth 8 rgb:- | md5sum; }
    press space
    still=no
    for try in 1 2 3; do
        c1=$(clock); sleep 2.2; c2=$(clock)
        [ "$c1" = "$c2" ] && { still=yes; break; }
    done
    [ $still = yes ] || fail "clock moved while paused"
    press space
    sleep 2.2
    [ "$(clock)" != "$c2" ] || fail "clock did not move after Space again"

    # N, R, Right, Left, P: c.spc says "No tag" at each of its starts.
    tags() { grep -c '^No tag$' "$T/out"; }
    press n;     [ "$(tags)" = 1 ] || fail "N did not start c.spc"
    press r;     [ "$(tags)" = 2 ] || fail "R did not restart c.spc"
    press Right; [ "$(tags)" = 2 ] || fail "Right did not go to a.spc"
    press Left;  [ "$(tags)" = 3 ] || fail "Left did not go to c.spc"
    press p;     [ "$(tags)" = 3 ] || fail "P did not go to a.spc"
    # Muting is the player's, not the tune's: it holds across tune changes.
    press 5
    press n
    expect_rows WWWWGWWW "voice 4 muted on the next tune"
    press q
    wait_exit
    [ "$STATUS" = 0 ] || fail "Q: status $STATUS"
else
    fail "window did not appear: $(cat "$T/out" "$T/err")"
fi

if start_player "$T/c.spc"; then
    press Escape
    wait_exit
    [ "$STATUS" = 0 ] || fail "Escape: status $STATUS"
else
    fail "window did not appear for Escape"
fi

[ $FAILS = 0 ] || { echo "$FAILS failure(s)"; exit 1; }
echo "all checks passed"
