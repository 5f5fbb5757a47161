#!/bin/sh
# The demo: runs the CGI program as an HTTP server would.
set -eu
bin=${1:-build/bin}
echo "== version request: QUERY_STRING=-V lorva-deadel"
QUERY_STRING=-V "$bin/lorva-deadel"
echo
echo "== start-up without a parameter file: LORVAINI=<empty directory> lorva-deadel"
ini_dir=$(mktemp -d)
status=0
LORVAINI=$ini_dir QUERY_STRING=FormUrl=/x "$bin/lorva-deadel" || status=$?
rmdir "$ini_dir"
echo
echo "(exit code $status)"
