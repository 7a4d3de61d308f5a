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

. "$(dirname "$0")/player_window_lib.sh"
window_test_setup scale 2500x1900x24
export SDL_AUDIODRIVER=dummy
cp "$DEMO" "$T/demo.spc"

# addr_line SCALE ADDRESS: starts the player, puts the mouse on the map
# cell of ADDRESS, and leaves the "Addr mouse: $XXXX" line at 1x in
# $T/line-SCALE.png and the window's size in $T/size-SCALE.
addr_line() {
    local sc=$1 page=$(($2 >> 8)) byte=$(($2 & 255))
    start_player --scale "$sc" --ignore_tag_time "$T/demo.spc" ||
        { fail "scale $sc: no window ($(cat "$T/out" "$T/err"))"; return 1; }
    # The middle of the cell's scaled pixels.
    xdotool mousemove --window "$WID" $((sc * (16 + 2 * byte) + sc / 2)) $((sc * (40 + 2 * page) + sc / 2))
    sleep 0.6
    import -window "$WID" "$T/shot-$sc.png"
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
