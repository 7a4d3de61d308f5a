#!/usr/bin/env bash
# The layers hold: apu/ < dsp/ < spc/ < tune/ < player/, tools/, launcher/.
# A file includes only its own layer's headers and those of layers below;
# the front ends do not include one another, and none of them includes a
# model's internals (dsp/*_internal.h): they read voice state through
# spc/spc_model.h. Every quoted include of every source file is checked.
#   layers_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
S=$2
cd "$S" || exit 1

rank() {
    case $1 in
    apu) echo 0 ;;
    dsp) echo 1 ;;
    spc) echo 2 ;;
    tune) echo 3 ;;
    player | tools | launcher) echo 4 ;;
    *) echo -1 ;;
    esac
}

failures=0
checked=0
while IFS= read -r file; do
    from=${file%%/*}
    from_rank=$(rank "$from")
    while IFS= read -r inc; do
        checked=$((checked + 1))
        to=${inc%%/*}
        to_rank=$(rank "$to")
        [ "$to_rank" -lt 0 ] && continue # a file beside it, or a system header
        if [ "$to_rank" -gt "$from_rank" ]; then
            echo "FAIL: $file includes $inc: $to/ lies above $from/"
            failures=$((failures + 1))
        elif [ "$to_rank" -eq 4 ] && [ "$to" != "$from" ]; then
            echo "FAIL: $file includes $inc: the front ends do not share code but through tune/"
            failures=$((failures + 1))
        elif [ "$from_rank" -ge 3 ] && [[ $inc == dsp/*_internal.h ]]; then
            echo "FAIL: $file includes $inc: a model's internals"
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find apu dsp spc tune player tools launcher -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.def' \) | sort)

if [ "$checked" -lt 100 ]; then
    echo "FAIL: only $checked includes found; the source tree is not where it was looked for"
    exit 1
fi
echo "$checked includes checked, $failures upward or across"
[ "$failures" -eq 0 ]
