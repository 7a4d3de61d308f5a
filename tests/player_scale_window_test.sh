#!/bin/bash
# --scale under a private X server: the window is N times as large, drawn
# in whole pixels, and the mouse maps back to the cell under it: the
# "Addr mouse" line of a scaled window, brought back to 1x, is the line of
# an unscaled window with the mouse on the same cell.
# Usage: player_scale_window_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens
DEMO=$BUILD/auralens-demo.spc

skip() { echo "SKIP: $*"; exit 77; }
[ -x "$PLAYER" ] || skip "no player at $PLAYER"
[ -f "$DEMO" ] || skip "no demo tune at $DEMO yet"
for tool in Xvfb xdotool import convert compare; do
    command -v $tool >/dev/null || skip "$tool missing"
done

T=$(mktemp -d /tmp/auralens-scale-XXXXXX)
XPID=
APID=
cleanup() {
    [ -n "$APID" ] && kill -KILL "$APID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    rm -rf "$T"
}
trap cleanup EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

. "$(dirname "$0")/xvfb_lib.sh"
start_xvfb 2500x1900x24 || skip "Xvfb did not start"
XPID=$XVFB_PID
export SDL_AUDIODRIVER=dummy
cp "$DEMO" "$T/demo.spc"

# addr_line SCALE ADDRESS: starts the player, puts the mouse on the map
# cell of ADDRESS, and leaves the "Addr mouse: $XXXX" line at 1x in
# $T/line-SCALE.png and the window's size in $T/size-SCALE.
addr_line() {
    local sc=$1 page=$(($2 >> 8)) byte=$(($2 & 255)) wid= i attempt
    # A loaded machine can be slow to bring a window up: a second try.
    for attempt in 1 2; do
        "${AS_PLAYER[@]}" "$PLAYER" --scale "$sc" --ignore_tag_time "$T/demo.spc" > "$T/out" 2>&1 &
        APID=$!
        for i in $(seq 300); do
            wid=$(xdotool search --onlyvisible --name '^auralens' 2>/dev/null | head -1)
            [ -n "$wid" ] && break
            kill -0 $APID 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$wid" ] && break
        kill -KILL $APID 2>/dev/null
        wait $APID 2>/dev/null
        APID=
    done
    [ -n "$wid" ] || { fail "scale $sc: no window ($(cat "$T/out"))"; return 1; }
    sleep 0.5
    # The middle of the cell's scaled pixels.
    xdotool mousemove --window "$wid" $((sc * (16 + 2 * byte) + sc / 2)) $((sc * (40 + 2 * page) + sc / 2))
    sleep 0.6
    import -window "$wid" "$T/shot-$sc.png"
    kill -KILL $APID
    wait $APID 2>/dev/null
    APID=
    identify -format '%wx%h' "$T/shot-$sc.png" > "$T/size-$sc"
    convert "$T/shot-$sc.png" -crop $((136 * sc))x$((8 * sc))+$((200 * sc))+$((30 * sc)) +repage \
        -sample '136x8!' "$T/line-$sc.png"
}

for addr in 0x0000 0x1234 0x80C1 0xFFFF; do
    addr_line 1 $addr || continue
    for sc in 2 3; do
        addr_line $sc $addr || continue
        want=$((800 * sc))x$((600 * sc))
        [ "$(cat "$T/size-$sc")" = "$want" ] || fail "scale $sc: window $(cat "$T/size-$sc"), expected $want"
        diff=$(compare -metric AE "$T/line-$sc.png" "$T/line-1.png" null: 2>&1)
        [ "$diff" = 0 ] || fail "scale $sc, mouse on $addr: the address line differs from 1x in $diff pixels"
    done
done
# The line must really show the address: at 1x, $0000 and $FFFF differ.
addr_line 1 0x0000 && cp "$T/line-1.png" "$T/line-zero.png"
addr_line 1 0xFFFF
[ "$(compare -metric AE "$T/line-zero.png" "$T/line-1.png" null: 2>&1)" != 0 ] ||
    fail "the address line does not follow the mouse"
cp "$T/shot-2.png" "$BUILD/player_scale2_shot.png" 2>/dev/null

[ $FAILS = 0 ] && echo "all scale checks passed"
exit $((FAILS > 0))
