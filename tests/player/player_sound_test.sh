# The player with a sound device (SDL's disk driver) and no window: callback
# mode never underruns, every mode (hardware timing too) ends a tune by the
# play clock, and the hardware run's sound starts at once.
# Usage: BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens
[ -x "$PLAYER" ] || { echo "no $PLAYER"; exit 1; }

T=$(mktemp -d /tmp/auralens-sound-XXXXXX)
trap 'rm -rf "$T"' EXIT
export SDL_AUDIODRIVER=disk
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# A tagged tune of 2 s: BRA -2 at $0200.
f=$T/t.spc
head -c 66048 /dev/zero > "$f"
printf 'SNES-SPC700 Sound File Data v0.30\032\032\032' | dd of="$f" conv=notrunc status=none
printf '\000\002\000\000\000\002\357' | dd of="$f" bs=1 seek=$((0x25)) conv=notrunc status=none
printf '2' | dd of="$f" bs=1 seek=$((0xa9)) conv=notrunc status=none
printf '\057\376' | dd of="$f" bs=1 seek=$((0x300)) conv=notrunc status=none

for mode in callback mainloop accurate; do
    opt=
    [ $mode = callback ] && opt=--update_in_callback
    [ $mode = accurate ] && opt="--update_in_callback --accurate"
    export SDL_DISKAUDIOFILE=$T/$mode.raw
    timeout 60 "$PLAYER" --novideo $opt "$f" > "$T/$mode.out" 2> "$T/$mode.err"
    status=$?
    [ $status = 0 ] || fail "$mode: status $status: $(cat "$T/$mode.out" "$T/$mode.err")"
    grep -q '^sdl audio frag size: 4096$' "$T/$mode.out" || fail "$mode: no frag size line"
    bytes=$(stat -c %s "$T/$mode.raw" 2>/dev/null || echo 0)
    [ "$bytes" -ge $((2 * 176400)) ] || fail "$mode: only $bytes bytes played"
done
for mode in callback accurate; do
    n=$(grep -c '^Underrun$' "$T/$mode.out")
    [ "$n" = 0 ] || fail "$mode mode printed Underrun $n times"
done

# The hardware run's sound starts at once: past the whole buffers of silence
# the device wrote while it was paused, the player's frames are the
# renderer's from the first one (1.5 s compared; the render's last frames
# come from the resampler's flushed tail).
DEMO=$BUILD/auralens-demo.spc
if [ -f "$DEMO" ]; then
    export SDL_DISKAUDIOFILE=$T/demo.raw
    timeout 60 "$PLAYER" --novideo --update_in_callback --accurate --ignore_tag_time \
        --default_time 2 "$DEMO" > "$T/demo.out" 2>&1 || fail "demo: $(cat "$T/demo.out")"
    "$BUILD/auralens-render" --accurate --seconds 2 "$DEMO" "$T/demo.wav" > /dev/null ||
        fail "demo render"
    found=
    for k in $(seq 0 4096 65536); do
        [ "$(head -c "$k" "$T/demo.raw" | tr -d '\000' | wc -c)" = 0 ] || break
        if cmp -s -n 264600 -i "$k:44" "$T/demo.raw" "$T/demo.wav"; then
            found=$k
            break
        fi
    done
    [ -n "$found" ] || fail "the player's hardware-run sound is not the renderer's from its first frame"
fi

[ "$FAILS" = 0 ] && echo "all sound checks passed"
[ "$FAILS" = 0 ]
