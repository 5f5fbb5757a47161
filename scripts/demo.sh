#!/bin/sh
# The demo: runs the CGI program as an HTTP server would.
set -eu
bin=${1:-build/bin}
echo "== version request: QUERY_STRING=-V lorva-deadel"
QUERY_STRING=-V "$bin/lorva-deadel"
