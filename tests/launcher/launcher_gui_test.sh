#!/usr/bin/env bash
# The launcher's dialog on a private X server: it shows its caption and
# controls, a drop and a click on Start hand exactly the expected arguments
# to a fake player beside the launcher, the close box starts nothing, and a
# missing player and a missing display are reported.
# Usage: launcher_gui_test.sh BUILD_DIR SOURCE_DIR
set -u

BUILD=$1
LAUNCHER=$BUILD/auralens-launcher
XDRIVE=$BUILD/launcher-test/launcher-xdrive
CAPTION="Auralens Front End"

for p in "$LAUNCHER" "$XDRIVE"; do
  if [ ! -x "$p" ]; then
    echo "missing $p (build the auralens-launcher target)" >&2
    exit 1
  fi
done
for tool in Xvfb xdotool xprop xwininfo import convert; do
  command -v $tool >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done

TMP=$(mktemp -d /tmp/launcher_gui_test.XXXXXX)
XVFB_PID=
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$TMP"/err*; do
    [ -s "$f" ] && { echo "--- ${f##*/}:" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}

# Without any display the launcher says so and ends with 1.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$LAUNCHER" 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] && [ "$err" = "auralens-launcher: cannot open the display" ] ||
  fail "without a display: status $status, [$err]"

# A display of our own; parallel tests each get another.
. "$(dirname "$0")/../fixtures/xvfb_lib.sh"
start_xvfb 1024x768x24
[ -n "$XVFB_PID" ] || { echo "no X server could be started: skipped"; exit 77; }

# Waits for the dialog to be shown; prints its window id.
wait_dialog() {
  for i in $(seq 1 600); do
    local w
    w=$(xdotool search --onlyvisible --name "^$CAPTION\$" 2>/dev/null | head -1)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    sleep 0.1
  done
  return 1
}

# launch N COMMAND...: starts a launcher with output in out N / err N and
# waits for its dialog (id in W, process in L). A launcher still running
# without a dialog is the loaded machine's doing and is tried once more.
launch() {
  local n=$1 attempt
  shift
  for attempt in 1 2; do
    "$@" >"$TMP/out$n" 2>"$TMP/err$n" &
    L=$!; PIDS+=($L)
    W=$(wait_dialog) && return 0
    kill -0 "$L" 2>/dev/null || return 1
    echo "no dialog yet (attempt $attempt), starting it again"
    kill -KILL "$L" 2>/dev/null
    wait "$L" 2>/dev/null
  done
  return 1
}

# Waits for a child to end and sets STATUS to its exit status; gives up
# after 30 s.
STATUS=
wait_exit() {
  STATUS=timeout
  for i in $(seq 1 300); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  kill "$1" 2>/dev/null
}

# Window geometry, and the font's base units recovered from the dialog's
# size of 362 x 234 dialog units.
WX=0 WY=0 BX=0 BY=0
measure() {
  local info
  info=$(xwininfo -id "$1")
  WX=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  WY=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  local w h
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
  BX=$(( (w * 4 + 181) / 362 ))
  BY=$(( (h * 8 + 117) / 234 ))
  [ $(( (362 * BX + 2) / 4 )) -eq "$w" ] && [ $(( (234 * BY + 4) / 8 )) -eq "$h" ] ||
    fail "dialog is ${w}x$h, not 362 x 234 dialog units of any font"
}

# Clicks at a point given in dialog units.
click_at() {
  xdotool mousemove $(( WX + ($1 * BX + 2) / 4 )) $(( WY + ($2 * BY + 4) / 8 )) click 1
  sleep 0.2
}

# Replaces the text of an edit box at the given dialog units.
type_into() {
  click_at "$1" "$2"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 20 -- "$3"
  sleep 0.2
}

# A copy of the launcher with a fake player beside it that records its
# arguments, each followed by a NUL.
mkdir -p "$TMP/bin"
cp "$LAUNCHER" "$TMP/bin/"
cat >"$TMP/bin/auralens" <<'EOF'
#!/bin/sh
for a in "$@"; do printf '%s\0' "$a"; done >"$(dirname "$0")/player-args"
EOF
chmod +x "$TMP/bin/auralens"

# --- the dialog opens with its caption, class and controls; drop and Start
launch 1 "$TMP/bin/auralens-launcher" || fail "no window captioned \"$CAPTION\""
xprop -id "$W" WM_CLASS | grep -q '"test2Class"' || fail "window class is not test2Class"
measure "$W"
xdotool windowfocus --sync "$W" 2>/dev/null
sleep 0.3
import -window root "$TMP/dialog.png"

# The colour of the screenshot at a point given in dialog units.
colour_at() {
  convert "$1" -format "%[pixel:p{$(( WX + ($2 * BX + 2) / 4 )),$(( WY + ($3 * BY + 4) / 8 ))}]" info:
}
# The list shows whole rows only, so it ends above the Options box: just
# over the box's top edge lies the bare dialog, inside the list does not.
# A loaded machine may show the window before it is drawn: look again.
for i in $(seq 1 50); do
  bare=$(colour_at "$TMP/dialog.png" 100 226)
  [ "$(colour_at "$TMP/dialog.png" 180 100)" != "$bare" ] && break
  sleep 0.2
  import -window root "$TMP/dialog.png"
done
[ "$(colour_at "$TMP/dialog.png" 180 100)" != "$bare" ] || fail "no list box drawn"
[ "$(colour_at "$TMP/dialog.png" 180 159)" = "$bare" ] ||
  fail "the list runs into the Options box"
cp "$TMP/dialog.png" "$BUILD/launcher-test/dialog.png" 2>/dev/null
# Hardware timing, in the row the Options box grew by, starts ticked: the
# inside of its box differs from the unticked No Sound box two rows up.
[ "$(colour_at "$TMP/dialog.png" 13 198)" != "$(colour_at "$TMP/dialog.png" 13 174)" ] ||
  fail "Hardware timing is not shown ticked"

# Drag two files, a folder and a web link from a "file manager" into the
# list, b before a.
"$XDRIVE" drag-source 800 600 "file:///music/rpg/b%20b.spc" "http://example.com/x.spc" \
  "file:///music/rpg/a.spc" "file:///music/folder" >"$TMP/drag" 2>&1 &
D=$!; PIDS+=($D)
for i in $(seq 1 100); do grep -q ready "$TMP/drag" && break; sleep 0.1; done
grep -q ready "$TMP/drag" || fail "drag source did not show"
xdotool mousemove 850 650 mousedown 1
sleep 0.2
for p in "845 645" "830 630" "700 500" "500 300" "$((WX + 200)) $((WY + 120))" \
         "$((WX + 210)) $((WY + 130))"; do
  xdotool mousemove $p
  sleep 0.15
done
xdotool mouseup 1
wait_exit $D
[ "$STATUS" = 0 ] || fail "the drop was refused"

click_at 14 177     # No Sound: tick
click_at 62 177     # Update in Callback: untick
click_at 210 189    # Nice: tick
# A time the player would refuse: the dialog says what is wrong and stays.
type_into 335 178 "1 80"
type_into 335 190 "-10"
click_at 174 223    # Start
box=""
for i in $(seq 1 50); do
  box=$(xdotool search --onlyvisible --name "^$CAPTION\$" 2>/dev/null | grep -vx "$W" | head -1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no message box for a default time of '1 80'"
sleep 0.5
import -window root "$TMP/refused.png"
cp "$TMP/refused.png" "$BUILD/launcher-test/refused.png" 2>/dev/null
xdotool windowfocus --sync "$box" 2>/dev/null
xdotool key --clearmodifiers Return
sleep 0.5
kill -0 "$L" 2>/dev/null || fail "the launcher ended on a time the player would refuse"
[ ! -e "$TMP/bin/player-args" ] || fail "a refused time started the player"
type_into 335 178 "180"
import -window root "$TMP/filled.png"
cp "$TMP/filled.png" "$BUILD/launcher-test/filled.png" 2>/dev/null
click_at 174 223    # Start
wait_exit $L
[ "$STATUS" = 0 ] || fail "launcher did not end with 0 after Start: $(cat "$TMP/err1")"

for i in $(seq 1 100); do [ -s "$TMP/bin/player-args" ] && break; sleep 0.1; done
printf '%s\0' --echo --interpolation --nosound --nice --accurate --default_time 180 --extra_time -10 \
  -- /music/folder /music/rpg/a.spc "/music/rpg/b b.spc" >"$TMP/expected"
cmp -s "$TMP/expected" "$TMP/bin/player-args" ||
  fail "player got [$(tr '\0' '|' <"$TMP/bin/player-args" 2>/dev/null)]"
expected_text=' --echo --interpolation --nosound --nice --accurate --default_time 180 --extra_time -10 "/music/folder" "/music/rpg/a.spc" "/music/rpg/b b.spc"'
[ "$(cat "$TMP/out1")" = "$expected_text" ] || fail "logged [$(cat "$TMP/out1")]"
[ ! -s "$TMP/err1" ] || fail "unexpected errors: $(cat "$TMP/err1")"

# --- the close box ends the launcher without starting anything
rm -f "$TMP/bin/player-args"
launch 2 "$TMP/bin/auralens-launcher" || fail "no dialog for the close test"
"$XDRIVE" close "$W" || fail "could not ask the dialog to close"
wait_exit $L
[ "$STATUS" = 0 ] || fail "launcher did not end with 0 on close"
[ ! -e "$TMP/bin/player-args" ] || fail "the close box started the player"
[ ! -s "$TMP/out2" ] || fail "close logged a command line: $(cat "$TMP/out2")"

# --- no player beside the launcher nor on PATH: reported, status 1
mkdir -p "$TMP/alone"
cp "$LAUNCHER" "$TMP/alone/"
launch 3 env PATH=/usr/bin:/bin "$TMP/alone/auralens-launcher" ||
  fail "no dialog for the missing player test"
measure "$W"
click_at 174 223
wait_exit $L
[ "$STATUS" = 1 ] || fail "a missing player did not end the launcher with 1"
grep -qx 'auralens-launcher: cannot start auralens: No such file or directory' "$TMP/err3" ||
  fail "no reason given: [$(cat "$TMP/err3")]"

echo "launcher GUI: all checks passed"
exit 0
