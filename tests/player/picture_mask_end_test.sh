#!/bin/bash
# Mask written automatically when a tune's time runs out, without window or
# sound: beside each tune, 32 bytes matching the printed line; a mask that
# cannot be written is reported and the play list goes on.
# Usage: picture_mask_end_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
PLAYER=$BUILD/auralens
DEMO=$BUILD/auralens-demo.spc
[ -x "$PLAYER" ] || { echo "SKIP: no player"; exit 77; }
[ -f "$DEMO" ] || { echo "SKIP: no demo tune yet"; exit 77; }
command -v xxd >/dev/null || { echo "SKIP: xxd missing"; exit 77; }

T=$(mktemp -d /tmp/picture_mask_end.XXXXXX)
trap 'rm -rf "$T"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

mkdir -p "$T/music.dir" "$T/blocked"
cp "$DEMO" "$T/music.dir/first.spc"
cp "$DEMO" "$T/music.dir/second"
cp "$DEMO" "$T/blocked/third.spc"
mkdir "$T/blocked/third.msk"   # a folder where the file should go

run() { timeout -s KILL 60 "$PLAYER" --nosound --novideo --auto_write_mask --ignore_tag_time "$@"; }

run --default_time 3 "$T/music.dir/first.spc" "$T/blocked/third.spc" "$T/music.dir/second" \
    >"$T/out" 2>"$T/err"
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc"

check_mask() {  # entry-derived file name
    local f=$1 printed file
    grep -qx "Writing mask to '$f'" "$T/out" || { fail "no message for $f"; return; }
    printed=$(grep -A1 -x "Writing mask to '$f'" "$T/out" | tail -1)
    [ -f "$f" ] || { fail "$f not written"; return; }
    [ "$(stat -c %s "$f")" -eq 32 ] || fail "$f is not 32 bytes"
    file=$(xxd -p -c 32 "$f" | tr 'a-f' 'A-F')
    [ "$printed" = "$file" ] || fail "$f holds $file, printed $printed"
    [[ "$printed" =~ ^0*$ ]] && fail "$f marks no page"
}
check_mask "$T/music.dir/first.msk"
check_mask "$T/music.dir/second.msk"
[ -e "$T/music.msk" ] && fail "mask cut inside the folder name"

# The blocked one: said so with the reason, the mask still printed, and
# the tune after it still played (its mask above).
grep -qx "Failed to write mask to '$T/blocked/third.msk': it is a directory" "$T/out" ||
    fail "no failure message for the blocked mask: $(cat "$T/out")"
grep -A1 -x "Failed to write mask to '$T/blocked/third.msk': it is a directory" "$T/out" |
    tail -1 | grep -qx '[0-9A-F]\{64\}' || fail "blocked mask not printed"

# A play time of zero writes an empty mask at once.
run --default_time 5 --extra_time -5 "$T/music.dir/first.spc" >"$T/out0" 2>&1
grep -qx "$(printf '0%.0s' $(seq 64))" "$T/out0" || fail "no empty mask line"
[ "$(xxd -p -c 32 "$T/music.dir/first.msk")" = "$(printf '0%.0s' $(seq 64))" ] ||
    fail "empty mask file not zero"

[ $FAILS -eq 0 ] || { cat "$T/out" "$T/err"; exit 1; }
echo "all checks passed"
