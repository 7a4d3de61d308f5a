# Frame pacing with a window and a sound device (SDL's disk driver): with
# one frame a second, or the default cap, the main loop still tops up the
# audio ring between frames, so main-loop mode never underruns and the tune
# ends on time by the play clock.
# Usage: BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens

. "$(dirname "$0")/player_window_lib.sh"
window_test_needs Xvfb xdotool
window_test_setup pacing

# A tagged tune of 3 s.
mkspc "$T/t.spc" 26 3

for fps in 1 default; do
    opt=
    [ $fps = default ] || opt="--fps $fps"
    export SDL_DISKAUDIOFILE=$T/sound-$fps.raw
    start=$(date +%s.%N)
    timeout 60 "${AS_PLAYER[@]}" "$PLAYER" $opt "$T/t.spc" > "$T/out-$fps" 2> "$T/err-$fps"
    status=$?
    took=$(echo "$(date +%s.%N) - $start" | bc)
    [ $status = 0 ] || fail "--fps $fps: status $status: $(cat "$T/out-$fps" "$T/err-$fps")"
    n=$(grep -c '^Underrun$' "$T/out-$fps")
    [ "$n" = 0 ] || fail "--fps $fps: Underrun printed $n times"
    bytes=$(stat -c %s "$T/sound-$fps.raw" 2>/dev/null || echo 0)
    [ "$bytes" -ge $((3 * 176400)) ] || fail "--fps $fps: only $bytes bytes played"
    # The play clock counts what the device took: the tune cannot end sooner.
    [ "$(echo "$took >= 2.9" | bc)" = 1 ] || fail "--fps $fps: the 3 s tune ended after $took s"
done

[ "$FAILS" = 0 ] && echo "all pacing checks passed"
[ "$FAILS" = 0 ]
