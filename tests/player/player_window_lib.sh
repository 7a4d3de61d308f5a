# Sourced by the player's window tests, after PLAYER (and DEMO) are set.
# window_test_needs [--demo] TOOL...: skips the test (exit 77) when a tool
# is missing, or with --demo when there is no $DEMO; fails it without
# $PLAYER.
# window_test_setup TAG [SCREEN]: makes the test folder $T (TAG names it),
# starts a private X server with that screen (1024x768x24; exit 77 when
# none starts), and gives fail, mkspc, start_player and wait_exit.
window_test_needs() {
    local demo=0 tool
    [ "$1" = --demo ] && { demo=1; shift; }
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
    done
    [ -x "$PLAYER" ] || { echo "no $PLAYER"; exit 1; }
    [ $demo = 0 ] || [ -f "$DEMO" ] || { echo "no demo tune: skipped"; exit 77; }
}

window_test_setup() {
    T=$(mktemp -d "/tmp/auralens-$1-XXXXXX")
    XPID=
    APID=
    trap window_test_cleanup EXIT
    . "$(dirname "${BASH_SOURCE[0]}")/../fixtures/xvfb_lib.sh"
    start_xvfb "${2:-1024x768x24}"
    XPID=$XVFB_PID
    [ -n "$XPID" ] || { echo "no X server could be started: skipped"; exit 77; }
    export SDL_AUDIODRIVER=disk
    export SDL_DISKAUDIOFILE=$T/sound.raw
    unset SDL_VIDEODRIVER
    FAILS=0
}

window_test_cleanup() {
    [ -n "$APID" ] && kill -KILL "$APID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    rm -rf "$T"
}

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# mkspc FILE PRESENCE_BYTE [LENGTH]: BRA -2 at $0200; tagged with a title
# and LENGTH seconds when LENGTH is given.
mkspc() {
    head -c 66048 /dev/zero > "$1"
    printf 'SNES-SPC700 Sound File Data v0.30\032\032' | dd of="$1" conv=notrunc status=none
    printf "\\$(printf %03o "$2")" | dd of="$1" bs=1 seek=$((0x23)) conv=notrunc status=none
    printf '\000\002\000\000\000\002\357' | dd of="$1" bs=1 seek=$((0x25)) conv=notrunc status=none
    printf '\057\376' | dd of="$1" bs=1 seek=$((0x300)) conv=notrunc status=none
    if [ -n "${3:-}" ]; then
        printf 'Tune' | dd of="$1" bs=1 seek=$((0x2e)) conv=notrunc status=none
        printf '%s' "$3" | dd of="$1" bs=1 seek=$((0xa9)) conv=notrunc status=none
    fi
}

# start_player ARGS...: runs the player in the background (it line-buffers
# its own output, with no preloaded helper in front of the sanitizers),
# with its output in $T/out and $T/err, and waits for its window ($WID).
# A test may define player_window_ready, run once the window is there.
start_player() {
    local attempt
    for attempt in 1 2; do
        : > "$T/out"
        "${AS_PLAYER[@]}" "$PLAYER" "$@" > "$T/out" 2> "$T/err" &
        APID=$!
        WID=
        for i in $(seq 300); do
            WID=$(xdotool search --onlyvisible --name '^auralens v1\.1$' 2>/dev/null | head -1)
            [ -n "$WID" ] && break
            kill -0 $APID 2>/dev/null || break
            sleep 0.1
        done
        if [ -n "$WID" ]; then
            if declare -F player_window_ready >/dev/null; then
                player_window_ready
            fi
            sleep 0.5 # let the first frame be drawn
            return 0
        fi
        # A player that is still running without a window is the loaded
        # machine's fault, not the player's: try once more. One that ended
        # is a real failure.
        kill -0 $APID 2>/dev/null || return 1
        echo "no window after 30 s (attempt $attempt); output: $(tail -n 5 "$T/out" "$T/err" | tr '\n' ' ')"
        kill -KILL $APID 2>/dev/null
        wait $APID 2>/dev/null
        APID=
    done
    return 1
}

# wait_exit: waits for the player to end (at most 30 s); its status in $STATUS.
wait_exit() {
    STATUS=running
    for i in $(seq 300); do
        if ! kill -0 $APID 2>/dev/null; then
            wait $APID
            STATUS=$?
            APID=
            return
        fi
        sleep 0.1
    done
    kill -KILL $APID 2>/dev/null
    wait $APID 2>/dev/null
    APID=
}
