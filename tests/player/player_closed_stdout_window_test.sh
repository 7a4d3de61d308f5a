# The player started with its standard output closed, under a private X
# server: what it prints goes nowhere instead of into the X connection (where
# it would leave the player waiting for ever), so it plays, takes keys and
# ends at the end of its tune. Usage: BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens

. "$(dirname "$0")/player_window_lib.sh"
window_test_needs Xvfb xdotool
window_test_setup closed-stdout

mkspc "$T/a.spc" 27
"${AS_PLAYER[@]}" "$PLAYER" --ignore_tag_time --default_time 4 "$T/a.spc" >&- 2> "$T/err" &
APID=$!
WID=
for i in $(seq 300); do
    WID=$(xdotool search --onlyvisible --name '^auralens v1\.1$' 2>/dev/null | head -1)
    [ -n "$WID" ] && break
    kill -0 $APID 2>/dev/null || break
    sleep 0.1
done
[ -n "$WID" ] || fail "no window: $(tail -n 5 "$T/err" | tr '\n' ' ')"
if [ -n "$WID" ]; then
    sleep 0.5
    # M writes the mask and says so on standard output.
    xdotool mousemove --window "$WID" 300 300 key m
    sleep 0.5
fi
wait_exit
[ "$STATUS" = 0 ] || fail "the player ended with '$STATUS' (running: it hung)"
[ -n "$WID" ] && { [ -f "$T/a.msk" ] || fail "no mask written"; }
[ $FAILS = 0 ] && echo "PASS" || exit 1
