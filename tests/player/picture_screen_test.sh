#!/bin/bash
# End to end: the player on the demo tune under Xvfb. Reads the window's
# text back from screenshots by matching 8x8 cells against the font.
# Usage: picture_screen_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens
DEMO=$BUILD/auralens-demo.spc

skip() { echo "SKIP: $*"; exit 77; }
[ -x "$PLAYER" ] || skip "no player at $PLAYER"
[ -f "$DEMO" ] || skip "no demo tune at $DEMO yet"
for tool in Xvfb xdotool import convert sox xxd; do
    command -v $tool >/dev/null || skip "$tool missing"
done

T=$(mktemp -d /tmp/picture_screen.XXXXXX)
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
PIDS=()
WDS=()
cleanup() {
    # SDL turns SIGTERM into a quit event, which a run without a window
    # never reads: hence KILL.
    {
        for p in "${PIDS[@]}"; do kill -KILL "$p" && wait "$p"; done
        for p in "${WDS[@]}"; do kill "$p" && wait "$p"; done
    } 2>/dev/null
    rm -rf "$T"
}
# Whatever happens to this script, nothing it started outlives it by long.
watchdog() {
    ( sleep "$2"; kill -KILL "$1" ) >/dev/null 2>&1 &
    WDS+=($!)
}
trap cleanup EXIT

# A display of our own; other tests run in parallel.
. "$(dirname "$0")/../fixtures/xvfb_lib.sh"
start_xvfb 800x600x24 || skip "Xvfb did not start"
PIDS+=($XVFB_PID)
watchdog $XVFB_PID 120

mkdir "$T/ref" "$T/play"
cp "$DEMO" "$T/ref/demo.spc"
cp "$DEMO" "$T/play/demo.spc"
OPTS="--ignore_tag_time --default_time 600"

# Reference run: no window, emulation in the main loop, nobody touching the
# ports. The run under test has the emulation in the audio thread, the way
# the launcher starts it, so the panel and port tool go through the lock.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$T/ref.raw \
    "${AS_PLAYER[@]}" "$PLAYER" --novideo $OPTS "$T/ref/demo.spc" >"$T/ref.out" 2>&1 &
PIDS+=($!)
watchdog $! 90
# Starts the run under test and waits for its window. Returns 1 when no
# window appeared; the player's output is printed then.
start_play() {
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$T/play.raw \
        "${AS_PLAYER[@]}" "$PLAYER" --update_in_callback $OPTS "$T/play/demo.spc" >"$T/play.out" 2>"$T/play.err" &
    PLAY_PID=$!
    PIDS+=($!)
    watchdog $! 90
    for _ in $(seq 300); do
        xdotool search --name auralens >/dev/null 2>&1 && return 0
        kill -0 $PLAY_PID 2>/dev/null || break
        sleep 0.1
    done
    local ended=0
    kill -0 $PLAY_PID 2>/dev/null || ended=1
    echo "--- no window; player $([ $ended = 1 ] && echo ended || echo still running), output:"
    tail -n 20 "$T/play.out" "$T/play.err"
    kill -KILL $PLAY_PID 2>/dev/null
    return $((1 + ended))
}
# A player still running without a window after 30 s is the loaded
# machine's doing and is tried once more; one that ended is a failure.
# Every check below still has to pass on the run that did appear.
start_play
case $? in
    0) ;;
    1) start_play || { fail "no player window"; exit 1; } ;;
    *) fail "no player window"; exit 1 ;;
esac

# Glyph rows of the font, code then seven rows.
cat >"$T/glyphs" <<'GLYPHS'
20 00 00 00 00 00 00 00
21 30 78 78 30 30 00 30
22 6C 6C 6C 00 00 00 00
23 6C 6C FE 6C FE 6C 6C
24 30 7C C0 78 0C F8 30
25 00 C6 CC 18 30 66 C6
26 38 6C 38 76 DC CC 76
27 60 60 C0 00 00 00 00
28 18 30 60 60 60 30 18
29 60 30 18 18 18 30 60
2A 00 66 3C FF 3C 66 00
2B 00 30 30 FC 30 30 00
2C 00 00 00 00 30 30 60
2D 00 00 00 FC 00 00 00
2E 00 00 00 00 00 30 30
2F 06 0C 18 30 60 C0 80
30 7C C6 CE DE F6 E6 7C
31 30 70 30 30 30 30 FC
32 78 CC 0C 38 60 CC FC
33 78 CC 0C 38 0C CC 78
34 1C 3C 6C CC FE 0C 1E
35 FC C0 F8 0C 0C CC 78
36 38 60 C0 F8 CC CC 78
37 FC CC 0C 18 30 30 30
38 78 CC CC 78 CC CC 78
39 78 CC CC 7C 0C 18 70
3A 00 30 30 00 30 30 00
3B 00 30 30 00 30 30 60
3C 18 30 60 C0 60 30 18
3D 00 00 FC 00 00 FC 00
3E 60 30 18 0C 18 30 60
3F 78 CC 0C 18 30 00 30
40 7C C6 DE DE DE C0 78
41 30 78 CC CC FC CC CC
42 FC 66 66 7C 66 66 FC
43 3C 66 C0 C0 C0 66 3C
44 F8 6C 66 66 66 6C F8
45 FE 62 68 78 68 62 FE
46 FE 62 68 78 68 60 F0
47 3C 66 C0 C0 CE 66 3E
48 CC CC CC FC CC CC CC
49 78 30 30 30 30 30 78
4A 1E 0C 0C 0C CC CC 78
4B E6 66 6C 78 6C 66 E6
4C F0 60 60 60 62 66 FE
4D C6 EE FE FE D6 C6 C6
4E C6 E6 F6 DE CE C6 C6
4F 38 6C C6 C6 C6 6C 38
50 FC 66 66 7C 60 60 F0
51 78 CC CC CC DC 78 1C
52 FC 66 66 7C 6C 66 E6
53 78 CC E0 70 1C CC 78
54 FC B4 30 30 30 30 78
55 CC CC CC CC CC CC FC
56 CC CC CC CC CC 78 30
57 C6 C6 C6 D6 FE EE C6
58 C6 C6 6C 38 38 6C C6
59 CC CC CC 78 30 30 78
5A FE C6 8C 18 32 66 FE
GLYPHS

# ocr SHOT X Y N: the N characters drawn from (X, Y); "?" where no glyph fits.
ocr() {
    convert "$1" -crop "$(($4 * 8))x8+$2+$3" +repage -depth 8 txt:- |
        awk -v n="$4" -v glyphs="$T/glyphs" '
        function hex(s,   v, i) {
            v = 0
            for (i = 1; i <= length(s); i++)
                v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
            return v
        }
        BEGIN {
            while ((getline line < glyphs) > 0) {
                split(line, f, " ")
                key = ""
                for (i = 2; i <= 8; i++) key = key f[i]
                if (!(key in ch)) ch[key] = sprintf("%c", hex(f[1]))
            }
        }
        /^#/ { next }
        {
            split($1, xy, /[,:]/)
            x = xy[1]; y = xy[2]
            c = $2; gsub(/[()]/, "", c); split(c, rgb, ",")
            if (rgb[1] + rgb[2] + rgb[3] > 0) bits[int(x / 8), y] += 2 ^ (7 - x % 8)
        }
        END {
            s = ""
            for (i = 0; i < n; i++) {
                key = ""
                for (r = 0; r < 7; r++) key = key sprintf("%02X", bits[i, r])
                s = s ((key in ch && bits[i, 7] == 0) ? ch[key] : "?")
            }
            print s
        }'
}

# lit SHOT W H X Y: pixels that are not black in the box.
lit() {
    convert "$1" -crop "$2x$3+$4+$5" +repage -fill white +opaque black \
        -format '%[fx:round(mean*w*h)]' info:
}

popcount_hex() {
    local hex=$1 n=0 i d
    for ((i = 0; i < ${#hex}; i++)); do
        d=$((16#${hex:i:1}))
        while [ $d -gt 0 ]; do n=$((n + (d & 1))); d=$((d >> 1)); done
    done
    echo $n
}

sleep 3
import -window root "$T/shot1.png"
S=$T/shot1.png

n=$(lit "$S" 512 512 16 40)
[ "$n" -gt 100 ] || fail "map shows only $n lit pixels"

blocks=$(ocr "$S" 16 554 31)
echo "counter: '$blocks'"
if [[ "$blocks" =~ ^BLOCKS\ USED:\ +([0-9]+)/256\ \(([0-9.]+)%\) ]]; then
    pages=${BASH_REMATCH[1]}
    [ "$pages" -gt 0 ] || fail "no page counted"
    want=$(awk -v p="$pages" 'BEGIN { printf "%.1f", p * 100 / 256 }')
    [ "${BASH_REMATCH[2]}" = "$want" ] || fail "percent ${BASH_REMATCH[2]}, want $want"
    strip=$(lit "$S" 2 512 13 40)
    [ "$strip" -eq $((pages * 4)) ] || fail "page strip has $strip pixels for $pages pages"
    maskline=$(ocr "$S" 16 563 64)
    echo "mask line: $maskline"
    [[ "$maskline" =~ ^[0-9A-F]{64}$ ]] || fail "mask line unreadable"
    [ "$(popcount_hex "$maskline")" -eq "$pages" ] || fail "mask line bits differ from count"
else
    fail "counter line unreadable"
fi

title=$(dd if="$DEMO" bs=1 skip=46 count=32 2>/dev/null | tr -d '\0' |
    tr 'a-z' 'A-Z' | tr -c ' -Z' '.')
want=$(printf 'TITLE...: %s' "$title" | cut -c1-32)
got=$(ocr "$S" 540 436 ${#want})
[ "$got" = "$want" ] || fail "title line '$got', want '$want'"

bars=$(lit "$S" 226 80 554 132)
[ "$bars" -gt 0 ] || fail "no volume bar drawn"
# Pitch markers and bars move as the tune plays: look until they have.
meters() { convert "$1" -crop 264x161+536+51 +repage rgb:- | md5sum; }
first=$(meters "$S")
moved=0
for _ in $(seq 40); do
    sleep 0.25
    import -window root "$T/shot2.png"
    [ "$(meters "$T/shot2.png")" != "$first" ] && { moved=1; break; }
done
[ $moved = 1 ] || fail "voice meters never changed"

# The hex dump follows the mouse over the map, and a click in the map holds
# it while the mouse address keeps following.
# shows X Y TEXT: polls until TEXT is read at (X, Y), for up to 5 s.
shows() {
    local got i
    for i in $(seq 20); do
        import -window root "$T/dump.png"
        got=$(ocr "$T/dump.png" "$1" "$2" ${#3})
        [ "$got" = "$3" ] && return 0
        sleep 0.25
    done
    echo "at ($1, $2): '$got', want '$3'"
    return 1
}
# Cell of $0400 is at (16 + 0, 40 + 2 * 4); of $2010 at (16 + 2 * 16, 40 + 2 * 32).
xdotool mousemove 17 49
shows 536 229 "0400: " || fail "dump does not follow the mouse to \$0400"
shows 200 30 "ADDR MOUSE: \$0400" || fail "mouse address not \$0400"
shows 536 238 "0408: " || fail "second dump line not \$0408"
xdotool click 1
shows 728 220 "LOCKED" || fail "no LOCKED after a click in the map"
xdotool mousemove 49 105
shows 200 30 "ADDR MOUSE: \$2010" || fail "mouse address not \$2010"
shows 536 229 "0400: " || fail "locked dump moved away from \$0400"
xdotool click 1
shows 728 220 "      " || fail "LOCKED still shown after the second click"
xdotool mousemove 51 105
shows 536 229 "2011: " || fail "unlocked dump does not follow the mouse to \$2011"

# Three wheel notches up over port $F4's digits (columns 2-3).
import -window root "$T/port0.png"
row0=$(ocr "$T/port0.png" 580 388 20)
echo "ports before: '$row0'"
xdotool mousemove $((580 + 8 * 2 + 3)) 391
for _ in 1 2 3; do xdotool click 4; done
# Wait for the row to settle on its new value (or give up after 10 s).
prev=
for _ in $(seq 40); do
    sleep 0.25
    import -window root "$T/port1.png"
    row1=$(ocr "$T/port1.png" 580 388 20)
    [ "$row1" = "$prev" ] && [ "$row1" != "$row0" ] && break
    prev=$row1
done
echo "ports after:  '$row1'"
re='^ \+([0-9A-F]{2})- \+([0-9A-F]{2})- \+([0-9A-F]{2})- \+([0-9A-F]{2})-$'
if [[ "$row0" =~ $re ]]; then
    v0=$((16#${BASH_REMATCH[1]})); rest0=${row0:5}
    if [[ "$row1" =~ $re ]]; then
        v1=$((16#${BASH_REMATCH[1]}))
        [ $v1 -eq $(((v0 + 3) & 255)) ] || fail "port \$F4 went from $v0 to $v1"
        [ "${row1:5}" = "$rest0" ] || fail "other input ports changed"
    else
        fail "port row unreadable after"
    fi
else
    fail "port row unreadable before"
fi

# WRITE MASK (columns 40-49 of the command bar).
import -window root "$T/shot3.png"
before=$(ocr "$T/shot3.png" 16 563 64)
xdotool mousemove 323 595 click 1
for _ in $(seq 50); do grep -q "Writing mask to" "$T/play.out" && break; sleep 0.1; done
sleep 0.2
MSK=$T/play/demo.msk
if grep -q "Writing mask to '$MSK'" "$T/play.out" && [ -f "$MSK" ]; then
    [ "$(stat -c %s "$MSK")" -eq 32 ] || fail "mask file is not 32 bytes"
    printed=$(grep -A1 "Writing mask to" "$T/play.out" | tail -1)
    file=$(xxd -p -c 32 "$MSK" | tr 'a-f' 'A-F')
    echo "printed:   $printed"
    [ "$printed" = "$file" ] || fail "file bits $file differ from printed $printed"
    # Pages only get added, so the line on screen just before is a subset.
    if [[ "$before" =~ ^[0-9A-F]{64}$ ]]; then
        for ((i = 0; i < 64; i += 8)); do
            x=$((16#${before:i:8})); y=$((16#${file:i:8}))
            [ $((x & ~y)) -eq 0 ] || fail "page on screen missing from the file"
        done
    fi
else
    fail "WRITE MASK wrote no '$MSK'"; cat "$T/play.out"
fi

# The tune transposes: the same stretch of the tune, well after the change,
# matches the unchanged run best when shifted up by three semitones.
bytes_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
need=$((44100 * 4 * 20))
for _ in $(seq 400); do
    [ "$(bytes_of "$T/ref.raw")" -ge $need ] && [ "$(bytes_of "$T/play.raw")" -ge $need ] && break
    sleep 0.1
done
{ kill -KILL $PLAY_PID ${PIDS[1]} && wait $PLAY_PID ${PIDS[1]}; } 2>/dev/null
spectrum() {
    # Both files begin with the silence written while the device was
    # paused; dropping it lines the tunes up.
    sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n silence 1 1s 0 remix - trim 13 5 \
        stat -freq 2>&1 |
        awk '$1 ~ /^[0-9.]+$/ && NF == 2 { p[$1] += $2 } END { for (f in p) print f, p[f] }' |
        sort -g
}
spectrum "$T/ref.raw" >"$T/ref.spec"
spectrum "$T/play.raw" >"$T/play.spec"
shift=$(awk '
    FNR == 1 { file++ }
    file == 1 { fa[na++] = $1; pa[na - 1] = log($2 + 1e-6) }
    file == 2 { pb[nb++] = log($2 + 1e-6) }
    END {
        if (na < 2 || nb != na) { print "none"; exit }
        df = fa[1] - fa[0]; bestc = -2
        for (s = -4; s <= 8; s++) {
            r = 2 ^ (s / 12); n = sx = sy = sxx = syy = sxy = 0
            for (k = 0; k < nb; k++) {
                if (fa[k] < 80 || fa[k] > 3000) continue
                i = fa[k] / r / df; j = int(i); u = i - j
                x = pa[j] * (1 - u) + pa[j + 1] * u; y = pb[k]
                n++; sx += x; sy += y; sxx += x * x; syy += y * y; sxy += x * y
            }
            c = (n * sxy - sx * sy) / sqrt((n * sxx - sx * sx) * (n * syy - sy * sy))
            if (c > bestc) { bestc = c; best = s }
        }
        print best
    }' "$T/ref.spec" "$T/play.spec")
echo "best matching shift at 13-18 s: $shift semitones"
[ "$shift" = 3 ] || fail "tune not transposed by 3 semitones (best shift $shift)"

if grep -qv CRITICAL "$T/play.err"; then
    echo "player's error stream:"
    grep -v CRITICAL "$T/play.err"
fi
[ $FAILS -eq 0 ] || { echo "$FAILS failure(s)"; exit 1; }
echo "all checks passed"
