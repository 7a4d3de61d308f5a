#!/bin/bash
# Runs the SPC700 single-instruction vectors; skipped when they are absent.
build=$1
source=$2
vectors=$source/../shared/spc700-tests
if [ ! -d "$vectors" ]; then
    echo "no vectors at $vectors"
    exit 77
fi
exec "$build/spc700-conformance" "$vectors"
