# The player's window under a private X server: caption, the static screen,
# and the command bar driven by mouse clicks. Usage: BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
SRC=$2
PLAYER=$BUILD/auralens

. "$(dirname "$0")/player_window_lib.sh"
window_test_needs Xvfb xdotool import convert
# A display of our own: ctest runs other X tests beside this one.
window_test_setup window

click_column() { # column [button]
    xdotool mousemove --window "$WID" $(($1 * 8 + 4)) 595 click "${2:-1}"
    sleep 0.5
}

pixel() { # file x y -> #RRGGBB
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1
}

expect_pixel() { # file x y colour what
    local got
    got=$(pixel "$1" "$2" "$3")
    [ "$got" = "$4" ] || fail "$5: pixel ($2,$3) is $got, expected $4"
}

crop_sum() { # file w h x y
    convert "$1" -crop "$2x$3+$4+$5" +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

mkspc "$T/a.spc" 26 100
mkspc "$T/b.spc" 26 100
mkspc "$T/c.spc" 27

# --- Window, caption, static screen; QUIT ends with 0.
if start_player "$T/a.spc"; then
    [ "$(xdotool getwindowname "$WID")" = "auralens v1.1" ] || fail "caption"
    sleep 1
    import -window "$WID" "$T/shot.png"
    size=$(convert "$T/shot.png" -format '%wx%h' info:)
    [ "$size" = "800x600" ] || fail "window size $size"
    W='#FFFFFF'
    K='#000000'
    Y='#FFFF00'
    # Frame corners around the map (x 15-528, y 39-552).
    for xy in "15 39" "528 39" "15 552" "528 552" "300 39" "15 300"; do
        expect_pixel "$T/shot.png" $xy $W "map frame"
    done
    expect_pixel "$T/shot.png" 14 300 $K "left of the frame"
    # "spc memory:" at (16, 30) in capitals: top row of S is 78, of P is FC.
    expect_pixel "$T/shot.png" 16 30 $K "S, column 0"
    expect_pixel "$T/shot.png" 17 30 $W "S, column 1"
    expect_pixel "$T/shot.png" 20 30 $W "S, column 4"
    expect_pixel "$T/shot.png" 21 30 $K "S, column 5"
    expect_pixel "$T/shot.png" 24 30 $W "P, column 0"
    # Command bar at y 591: Q (78) in column 1, T (FC) in column 4, yellow.
    expect_pixel "$T/shot.png" 8 591 $K "Q, column 0"
    expect_pixel "$T/shot.png" 9 591 $Y "Q, column 1"
    expect_pixel "$T/shot.png" 32 591 $Y "T of QUIT"
    expect_pixel "$T/shot.png" 40 591 $K "space after QUIT"
    expect_pixel "$T/shot.png" 320 591 $Y "W of WRITE MASK"
    expect_pixel "$T/shot.png" 9 590 $K "above the bar"
    cp "$T/shot.png" "$BUILD/player_window_shot.png" 2>/dev/null

    # WRITE MASK (its last column) writes beside the tune and playback goes on.
    click_column 49
    grep -q "^Writing mask to '$T/a.msk'\$" "$T/out" || fail "WRITE MASK: $(cat "$T/out")"
    [ "$(stat -c %s "$T/a.msk" 2>/dev/null)" = 32 ] || fail "no 32-byte mask file"
    kill -0 $APID 2>/dev/null || fail "WRITE MASK ended the program"

    click_column 2
    wait_exit
    [ "$STATUS" = 0 ] || fail "QUIT: status $STATUS"
else
    fail "window did not appear: $(cat "$T/out" "$T/err")"
fi

# --- PREV on the first entry goes to the last (c, untagged: "No tag");
# NEXT on the last goes to the first; PREV again gives c once more.
if start_player "$T/a.spc" "$T/b.spc" "$T/c.spc"; then
    click_column 27 # PREV
    click_column 34 # NEXT
    kill -0 $APID 2>/dev/null || fail "NEXT on the last entry ended the program"
    click_column 27 # PREV
    click_column 17 # RESTART: c is read again
    click_column 1  # QUIT
    wait_exit
    [ "$STATUS" = 0 ] || fail "PREV/NEXT run: status $STATUS"
    n=$(grep -c '^No tag$' "$T/out")
    [ "$n" = 3 ] || fail "PREV/NEXT/RESTART: c started $n times, expected 3: $(cat "$T/out")"
else
    fail "window did not appear for PREV/NEXT"
fi

# --- PAUSE: the clock line stands still while paused and moves again after.
if start_player "$T/a.spc"; then
    click_column 10 # PAUSE
    # Running, the clock line changes at least once in 2.5 s; a few tries
    # allow for a slow start.
    still=no
    for try in 1 2 3 4; do
        import -window "$WID" "$T/p1.png"
        sleep 2.5
        import -window "$WID" "$T/p2.png"
        if [ "$(crop_sum "$T/p1.png" 256 8 540 468)" = "$(crop_sum "$T/p2.png" 256 8 540 468)" ]; then
            still=yes
            break
        fi
    done
    [ $still = yes ] || fail "clock moved while paused"
    click_column 10 # resume
    sleep 2.5
    import -window "$WID" "$T/p3.png"
    [ "$(crop_sum "$T/p1.png" 256 8 540 468)" != "$(crop_sum "$T/p3.png" 256 8 540 468)" ] ||
        fail "clock did not move after resuming"
    click_column 1
    wait_exit
    [ "$STATUS" = 0 ] || fail "PAUSE run: status $STATUS"
else
    fail "window did not appear for PAUSE"
fi

# --- The window's close request quits with 0.
XDRIVE=$BUILD/launcher-test/launcher-xdrive
if [ -x "$XDRIVE" ]; then
    if start_player "$T/a.spc"; then
        sleep 0.5
        "$XDRIVE" close "$WID" || fail "could not send the close request"
        wait_exit
        [ "$STATUS" = 0 ] || fail "close request: status $STATUS"
    else
        fail "window did not appear for the close request"
    fi
else
    echo "note: $XDRIVE not built, close request part skipped"
fi

# --- A tune runs out on its own in main-loop mode with the device playing.
mkspc "$T/short.spc" 26 2
if start_player "$T/short.spc"; then
    wait_exit
    [ "$STATUS" = 0 ] || fail "tune end: status $STATUS"
    bytes=$(stat -c %s "$T/sound.raw")
    [ "$bytes" -ge $((2 * 176400)) ] || fail "only $bytes bytes of sound for a 2 s tune"
else
    fail "window did not appear for the short tune"
fi

# --- No audio device: the message on the error stream, the window runs, the
# clock stays at 0 so even a 1 s tune does not end; QUIT still works.
mkspc "$T/one.spc" 26 1
if SDL_AUDIODRIVER=no_such_driver start_player "$T/one.spc"; then
    grep -q "^Couldn't open audio: ." "$T/err" || fail "no audio error: $(cat "$T/err")"
    sleep 3
    kill -0 $APID 2>/dev/null || fail "the tune ended without a sound device"
    click_column 1
    wait_exit
    [ "$STATUS" = 0 ] || fail "no-device QUIT: status $STATUS"
else
    fail "window did not appear without a sound device"
fi

[ "$FAILS" = 0 ] && echo "all window checks passed"
[ "$FAILS" = 0 ]
