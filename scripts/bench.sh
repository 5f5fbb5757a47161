#!/bin/sh
# Runs every benchmark program built into bin/ (bench-*).
set -eu
bin=${1:-build/bin}
for b in "$bin"/bench-*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
