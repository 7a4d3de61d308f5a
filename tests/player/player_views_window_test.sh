# The right-hand column's views in the window under a private X server: Tab
# through voices, instruments, notes and back to the panels, Up/Down and a click in
# the list, key-on flashes, and E writing the instruments (and saying why
# when it cannot), in both models. Usage: BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens
DEMO=$BUILD/auralens-demo.spc

. "$(dirname "$0")/player_window_lib.sh"
window_test_needs --demo Xvfb xdotool import convert
window_test_setup views

cp "$DEMO" "$T/a.spc"
cp "$DEMO" "$T/b.spc"
# b's instruments cannot be written: a plain file has the folder's name.
echo taken > "$T/b-instruments"
# c's table would be written through a link to the tune itself.
cp "$DEMO" "$T/c.spc"
mkdir "$T/c-instruments"
ln -s ../c.spc "$T/c-instruments/c-instruments.tsv"

player_window_ready() { xdotool mousemove --window "$WID" 300 300; }
press() { xdotool key "$@"; sleep 0.5; }
shot() { import -window "$WID" "$T/$1.png"; }
# count SHOT W H X Y COLOUR: pixels of that colour in the box.
count() {
    convert "$T/$1.png" -crop "$2x$3+$4+$5" +repage -depth 8 txt:- | grep -c "$6" || true
}
# The port tool's " APU:" label, drawn only in the panels view.
panels_shown() { [ "$(count "$1" 40 8 540 388 '#FFFFFF')" -gt 0 ]; }

run_views() {
    local model=$1
    shift
    if ! start_player "$@" "$T/a.spc" "$T/b.spc" "$T/c.spc"; then
        fail "$model: window did not appear: $(cat "$T/out" "$T/err")"
        return
    fi
    shot panels
    panels_shown panels || fail "$model: no panels at the start"

    press Tab
    # Notes start every few hundred ms in the demo: some shot shows a flash.
    local flash=0 i
    for i in $(seq 12); do
        shot voices
        [ "$(count voices 4 240 530 53 '#FFFF00')" -gt 0 ] && { flash=1; break; }
        sleep 0.25
    done
    [ $flash = 1 ] || fail "$model: no key-on flash in the voices view"
    panels_shown voices && fail "$model: the panels still show in the voices view"
    [ "$(count voices 112 8 536 42 '#FFFFFF')" -gt 0 ] || fail "$model: no voices title"
    cp "$T/voices.png" "$BUILD/player_views_voices$model.png" 2>/dev/null

    press Tab
    shot instruments
    panels_shown instruments && fail "$model: the panels still show in the instruments view"
    [ "$(count instruments 4 14 530 60 '#000060')" -gt 0 ] || fail "$model: first row not selected"
    press Down
    shot down
    [ "$(count down 4 14 530 76 '#000060')" -gt 0 ] || fail "$model: Down did not select row 2"
    [ "$(count down 4 14 530 60 '#000060')" = 0 ] || fail "$model: row 1 still selected after Down"
    cp "$T/down.png" "$BUILD/player_views_instruments$model.png" 2>/dev/null
    xdotool mousemove --window "$WID" 600 104 click 1
    sleep 0.5
    shot click
    [ "$(count click 4 14 530 92 '#000060')" -gt 0 ] || fail "$model: a click did not select row 3"
    xdotool mousemove --window "$WID" 300 300

    press e
    grep -q "^Writing [0-9]* instruments to '$T/a-instruments'\$" "$T/out" ||
        fail "$model: E: $(cat "$T/out")"
    [ -s "$T/a-instruments/a-instruments.tsv" ] || fail "$model: no table"
    ls "$T/a-instruments" | grep -q '^a-src[0-9A-F][0-9A-F]\.wav$' || fail "$model: no WAV"
    [ "$(head -c 4 "$T/a-instruments/a.sf2"; tail -c +9 "$T/a-instruments/a.sf2" | head -c 4)" = RIFFsfbk ] ||
        fail "$model: no SoundFont beside the instruments"

    press Tab
    # The notes: a title, and bars (not black) in the lanes' roll.
    shot notes
    panels_shown notes && fail "$model: the panels still show in the notes view"
    [ "$(count notes 120 8 536 42 '#FFFFFF')" -gt 0 ] || fail "$model: no notes title"
    [ "$(convert "$T/notes.png" -crop 224x528+572+54 +repage -depth 8 txt:- |
        grep -vc '#000000')" -gt 1 ] || fail "$model: no note bars"
    cp "$T/notes.png" "$BUILD/player_views_notes$model.png" 2>/dev/null

    press Tab
    # The scopes: a title and traces (cyan) in the voices' bands.
    sleep 0.3
    shot scopes
    [ "$(count scopes 200 8 536 42 '#FFFFFF')" -gt 0 ] || fail "$model: no scopes title"
    [ "$(count scopes 244 512 552 54 '#00FFFF')" -gt 0 ] || fail "$model: no scope traces"
    cp "$T/scopes.png" "$BUILD/player_views_scopes$model.png" 2>/dev/null

    press Tab
    # The code: a title and executed bytes (red) in the listing.
    shot code
    [ "$(count code 200 8 536 42 '#FFFFFF')" -gt 0 ] || fail "$model: no code title"
    [ "$(count code 72 270 576 54 '#FF0000')" -gt 0 ] || fail "$model: no executed bytes listed"
    cp "$T/code.png" "$BUILD/player_views_code$model.png" 2>/dev/null

    press Tab
    shot back
    panels_shown back || fail "$model: the panels did not come back"

    # The next tune, whose folder is taken: the failure is named.
    press n
    press e
    grep -q "^Failed to write instruments to '$T/b-instruments': " "$T/out" ||
        fail "$model: no failure line: $(tail -n 3 "$T/out")"
    [ -f "$T/b-instruments" ] && [ "$(cat "$T/b-instruments")" = taken ] ||
        fail "$model: the file in the folder's place was touched"
    # The third: refused, and the tune is whole.
    press n
    press e
    grep -q "^Failed to write instruments to '$T/c-instruments/c-instruments.tsv': it is the input file\$" \
        "$T/out" || fail "$model: no refusal: $(tail -n 3 "$T/out")"
    cmp -s "$T/c.spc" "$DEMO" || fail "$model: the tune was written through the link"
    [ "$(ls -A "$T/c-instruments")" = c-instruments.tsv ] || fail "$model: files left in c-instruments"
    press q
    wait_exit
    [ "$STATUS" = 0 ] || fail "$model: Q: status $STATUS"
    rm -rf "$T/a-instruments"
}

run_views "" --update_in_callback
run_views "-accurate" --accurate

[ $FAILS = 0 ] || { echo "$FAILS failure(s)"; exit 1; }
echo "all checks passed"
