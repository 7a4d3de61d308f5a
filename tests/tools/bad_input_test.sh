#!/usr/bin/env bash
# Bad input at every program's command line: empty, tiny and truncated
# files, folders, FIFOs, endless devices, unreadable and huge files, awkward
# names, outputs that cannot be written, absurd numbers. Each case must end
# within its time limit, with the status and message of the table, and
# leave no partial file behind.
#   bad_input_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
B=$1
T=$(mktemp -d /tmp/auralens-badinput-XXXXXX)
trap 'chmod -R u+w "$T"; rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

PLAYER=$B/auralens RENDER=$B/auralens-render DEMO=$B/auralens-demo-gen
CONFORM=$B/spc700-conformance LAUNCHER=$B/auralens-launcher
for p in "$PLAYER" "$RENDER" "$DEMO" "$CONFORM" "$LAUNCHER"; do
    [ -x "$p" ] || { echo "missing $p"; exit 1; }
done

# Inputs.
good=$T/good.spc
"$DEMO" "$good" > /dev/null || { echo "cannot make the demo tune"; exit 1; }
: > "$T/empty.spc"
printf 'S' > "$T/one.spc"
head -c 32768 "$good" > "$T/truncated.spc"
mkdir "$T/folder.spc" "$T/emptyfolder"
mkfifo "$T/fifo.spc"
cp "$good" "$T/unreadable.spc"; chmod 000 "$T/unreadable.spc"
truncate -s 100M "$T/huge.spc"
cp "$good" "$T/with space.spc"
cp "$good" "$T/new
line.spc"
cp "$good" "$T/-dash.spc"
mkdir "$T/ro"
if [ "$(id -u)" -eq 0 ]; then
    # Root writes anywhere a mode allows nothing; /proc takes no new files.
    RO=/proc
else
    cp "$good" "$T/ro/tune.spc"
    chmod 555 "$T/ro"
    RO=$T/ro
fi
mkdir -p "$T/vectors/fifo" "$T/vectors/broken" "$T/vectors/shape" "$T/vectors/range"
mkfifo "$T/vectors/fifo/pipe.json"
printf '[{"name": "x", "initial": ' > "$T/vectors/broken/cut.json"
printf '[1, "two"]' > "$T/vectors/shape/odd.json"
cat > "$T/vectors/range/far.json" <<'JSON'
[{"name": "far", "initial": {"pc": 512, "a": 0, "x": 0, "y": 0, "sp": 239, "psw": 2,
  "ram": [[512, 0], [99999999, 1]]},
 "final": {"pc": 513, "a": 0, "x": 0, "y": 0, "sp": 239, "psw": 2, "ram": [[512, 0]]}}]
JSON

# Runs one case: NAME STATUS PATTERN LEFT -- COMMAND...
# STATUS is the exit status wanted ("nz" for any failure), PATTERN an
# extended regular expression the output (both streams) must match, LEFT a
# file that must not exist afterwards ("-" for none).
case_() {
    local name=$1 want=$2 pattern=$3 left=$4
    shift 5
    local out rc
    out=$(cd "$T" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy \
        timeout -s KILL 30 "$@" 2>&1 < /dev/null)
    rc=$?
    if [ $rc -eq 137 ]; then
        fail "$name: still running after 30 s"
        return
    fi
    if [ "$want" = nz ]; then
        [ $rc -ne 0 ] || fail "$name: status 0, wanted a failure"
    elif [ $rc -ne "$want" ]; then
        fail "$name: status $rc, wanted $want: $out"
    fi
    if ! grep -qE -- "$pattern" <<< "$out"; then
        fail "$name: no message matching /$pattern/ in: $out"
    fi
    if [ "$left" != - ] && [ -e "$left" ]; then
        fail "$name: left $left behind"
    fi
    if ls -A "$T" "$RO" 2>/dev/null | grep -q '^\.auralens-'; then
        fail "$name: left a temporary file"
    fi
}

P=("$PLAYER" --novideo --nosound)
R=("$RENDER" --seconds 1)
NC="not a complete SPC file"

# The player skips what it cannot play and goes on with the list; when no
# entry is left, nothing has played and it ends with status 2.
case_ "player: empty"       2 "Failure: $T/empty.spc: $NC \(0 bytes"         - -- "${P[@]}" "$T/empty.spc"
case_ "player: 1 byte"      2 "Failure: $T/one.spc: $NC \(1 bytes"           - -- "${P[@]}" "$T/one.spc"
case_ "player: truncated"   2 "Failure: $T/truncated.spc: $NC \(32768 bytes" - -- "${P[@]}" "$T/truncated.spc"
case_ "player: folder"      2 "Failed to open $T/emptyfolder"                 - -- "${P[@]}" "$T/emptyfolder"
case_ "player: FIFO"        2 "Failed to open $T/fifo.spc: it is a FIFO"      - -- "${P[@]}" "$T/fifo.spc"
case_ "player: /dev/zero"   2 "Failed to open /dev/zero: it is a device"      - -- "${P[@]}" /dev/zero
case_ "player: 100 MB"      0 "Now playing|No tag|spc buffer size"            - -- "${P[@]}" --ignore_tag_time --default_time 1 "$T/huge.spc"
case_ "player: spaces"      0 "Writing mask to '$T/with space.msk'"           - -- "${P[@]}" --auto_write_mask --ignore_tag_time --default_time 1 "$T/with space.spc"
case_ "player: newline"     0 "Writing mask to '$T/new"                       - -- "${P[@]}" --auto_write_mask --ignore_tag_time --default_time 1 "$T/new
line.spc"
case_ "player: dash"        0 "Writing mask to '-dash.msk'"                   - -- "${P[@]}" --auto_write_mask --ignore_tag_time --default_time 1 -- -dash.spc
# Without "--" a leading dash makes options, and -d is none.
case_ "player: dash as option" 1 "invalid option -- 'd'"                      - -- "${P[@]}" -dash.spc
cp "$good" "$T/full.spc"; printf old > "$T/full.msk"
case_ "player: mask on a full disk" 0 "Failed to write mask to '$T/full.msk': File too large" - -- \
    bash -c "trap '' XFSZ; ulimit -f 0; exec \"\$@\"" - "${P[@]}" --auto_write_mask --ignore_tag_time --default_time 1 "$T/full.spc"
[ "$(cat "$T/full.msk")" = old ] || fail "player: the old mask was not kept on a full disk"
cp "$good" "$T/pipemask.spc"; mkfifo "$T/pipemask.msk"
case_ "player: mask is a FIFO" 0 "Failed to write mask to '$T/pipemask.msk': it is a FIFO" - -- \
    "${P[@]}" --auto_write_mask --ignore_tag_time --default_time 1 "$T/pipemask.spc"
case_ "player: huge number" 1 "invalid --default_time value '99999999999'" - -- "${P[@]}" --default_time 99999999999 "$good"
case_ "player: no display"  1 "Failed to set video mode: no display"         - -- "$PLAYER" --nosound "$good"
if [ "$(id -u)" -ne 0 ]; then
    case_ "player: unreadable" 2 "Failed to open $T/unreadable.spc"           - -- "${P[@]}" "$T/unreadable.spc"
    case_ "player: mask in a read-only folder" 0 "Failed to write mask to '$RO/tune.msk': Permission denied" \
        "$RO/tune.msk" -- "${P[@]}" --auto_write_mask --ignore_tag_time --default_time 1 "$RO/tune.spc"
fi

W=$T/out.wav
case_ "render: empty"       2 "'$T/empty.spc': $NC \(0 bytes"               "$W" -- "${R[@]}" "$T/empty.spc" "$W"
case_ "render: 1 byte"      2 "'$T/one.spc': $NC \(1 bytes"                 "$W" -- "${R[@]}" "$T/one.spc" "$W"
case_ "render: truncated"   2 "'$T/truncated.spc': $NC \(32768 bytes"       "$W" -- "${R[@]}" "$T/truncated.spc" "$W"
case_ "render: folder"      2 "'$T/folder.spc': it is a directory"          "$W" -- "${R[@]}" "$T/folder.spc" "$W"
case_ "render: FIFO"        2 "'$T/fifo.spc': it is a FIFO"                 "$W" -- "${R[@]}" "$T/fifo.spc" "$W"
case_ "render: /dev/zero"   2 "'/dev/zero': it is a device"                 "$W" -- "${R[@]}" /dev/zero "$W"
case_ "render: 100 MB"      0 "huge.spc: 1.0 s"                             - -- "${R[@]}" "$T/huge.spc" "$W"
rm -f "$W"
case_ "render: spaces"      0 ": 1.0 s"                                     - -- "${R[@]}" "$T/with space.spc" "$T/with space.wav"
case_ "render: newline"     0 ": 1.0 s"                                     - -- "${R[@]}" "$T/new
line.spc" "$T/new
line.wav"
case_ "render: dash"        0 ": 1.0 s"                                     - -- "${R[@]}" -- -dash.spc -dash.wav
case_ "render: read-only"   3 "cannot write '$RO/out.wav'"                  "$RO/out.wav" -- "${R[@]}" "$good" "$RO/out.wav"
case_ "render: full disk"   3 "cannot write '$W': File too large"           "$W" -- bash -c "trap '' XFSZ; ulimit -f 64; exec \"\$@\"" - "${R[@]}" "$good" "$W"
case_ "render: /dev/full"   3 "cannot write '/dev/full': No space left"     - -- "${R[@]}" "$good" /dev/full
case_ "render: output is a folder" 3 "cannot write '$T/emptyfolder': it is a directory" - -- "${R[@]}" "$good" "$T/emptyfolder"
case_ "render: mask read-only" 3 "cannot write '$RO/m.msk'"                 "$W" -- "${R[@]}" --mask "$RO/m.msk" "$good" "$W"
for n in -1 1e9 99999999999 abc; do
    case_ "render: --seconds $n" 1 "invalid --seconds value '$n'"           "$W" -- "$RENDER" --seconds "$n" "$good" "$W"
done
case_ "render: --extra_time 99999999999" 1 "invalid --extra_time value"     "$W" -- "$RENDER" --extra_time 99999999999 "$good" "$W"
case_ "render: --default_time abc" 1 "invalid --default_time value 'abc'"  "$W" -- "$RENDER" --default_time abc "$good" "$W"
case_ "render: --midi-tempo 10" 1 "invalid --midi-tempo value '10'"        "$W" -- "$RENDER" --midi-tempo 10 "$good" "$W"
case_ "render: --drums on"  1 "invalid --drums value 'on'"                  "$W" -- "$RENDER" --drums on "$good" "$W"
# A SoundFont that cannot be written takes the MIDI file and the WAV with it.
case_ "render: soundfont on /dev/full" 3 "cannot write '/dev/full': No space left" "$T/sf.mid" -- \
    "${R[@]}" --midi "$T/sf.mid" --soundfont /dev/full "$good" "$W"
[ -e "$W" ] && fail "render: soundfont on /dev/full left the WAV"
if [ "$(id -u)" -ne 0 ]; then
    case_ "render: unreadable" 2 "'$T/unreadable.spc': Permission denied"   "$W" -- "${R[@]}" "$T/unreadable.spc" "$W"
fi

D=$T/demo.spc
case_ "demo: read-only"     1 "$RO/demo.spc"                                "$RO/demo.spc" -- "$DEMO" "$RO/demo.spc"
case_ "demo: full disk"     1 "$D: File too large"                          "$D" -- bash -c "trap '' XFSZ; ulimit -f 16; exec \"\$@\"" - "$DEMO" "$D"
case_ "demo: /dev/full"     1 "/dev/full: No space left"                    - -- "$DEMO" /dev/full
case_ "demo: a folder"      1 "$T/emptyfolder: it is a directory"           - -- "$DEMO" "$T/emptyfolder"
case_ "demo: no name"       1 "Usage"                                       - -- "$DEMO"

case_ "conformance: missing" 2 "$T/nothing"                                 - -- "$CONFORM" "$T/nothing"
case_ "conformance: a file" 2 "$good"                                       - -- "$CONFORM" "$good"
case_ "conformance: FIFO"   1 "pipe.json: it is a FIFO"                     - -- "$CONFORM" "$T/vectors/fifo"
case_ "conformance: cut"    1 "cut.json: not a vector file"                 - -- "$CONFORM" "$T/vectors/broken"
case_ "conformance: shape"  1 "odd.json: not a vector file"                 - -- "$CONFORM" "$T/vectors/shape"
case_ "conformance: range"  1 "far.json: not a vector file"                 - -- "$CONFORM" "$T/vectors/range"

case_ "launcher: no display" 1 "cannot open the display"                    - -- "$LAUNCHER"
case_ "launcher: odd words" 1 "cannot open the display"                     - -- "$LAUNCHER" "$T/with space.spc" "-dash" "$T/new
line.spc"

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
