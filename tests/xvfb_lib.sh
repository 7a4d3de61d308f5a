# Sourced by the window tests. AS_PLAYER is the prefix that starts the player
# under test: "env", with AURALENS_PLAYER_PRELOAD preloaded into the player
# alone when it is set (the sanitizer run keeps the GL driver mapped so).
AS_PLAYER=(env)
if [ -n "${AURALENS_PLAYER_PRELOAD:-}" ]; then
    AS_PLAYER=(env LD_PRELOAD="$AURALENS_PLAYER_PRELOAD")
fi

# start_xvfb SCREEN starts a private Xvfb on a
# display that the server picks itself (no race with tests running beside
# this one), exports DISPLAY and sets XVFB_PID. Fails when no server starts.
start_xvfb() {
    local screen=$1 dir n i
    dir=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
    XVFB_PID=$!
    for i in $(seq 200); do
        [ -s "$dir/display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    n=$(head -n 1 "$dir/display" 2>/dev/null)
    rm -rf "$dir"
    if [ -z "$n" ]; then
        kill "$XVFB_PID" 2>/dev/null
        XVFB_PID=
        return 1
    fi
    export DISPLAY=:$n
}
