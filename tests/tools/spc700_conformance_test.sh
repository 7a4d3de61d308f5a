#!/bin/bash
# Runs the SPC700 single-instruction vectors through both processors; skipped
# when they are absent.
build=$1
source=$2
vectors=${AURALENS_SHARED_DIR:-$source/../shared}/spc700-tests
if [ ! -d "$vectors" ]; then
    echo "no vectors at $vectors"
    exit 77
fi
exec "$build/spc700-conformance" "$vectors"
