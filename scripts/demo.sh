#!/bin/sh
# The demo: a data-entry form registered and then deleted by the CGI
# program, run as an HTTP server runs it, against the stand-in kernel, in a
# temporary tree that is removed afterwards.
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
tree=$(mktemp -d "${TMPDIR:-/tmp}/lorva-demo-XXXXXX")
kernel_pid=
finish() {
  if [ -n "$kernel_pid" ]; then
    kill "$kernel_pid" 2>/dev/null || true
    wait "$kernel_pid" 2>/dev/null || true
  fi
  rm -rf "$tree"
}
trap finish EXIT INT TERM

echo "== version request: QUERY_STRING=-V lorva-deadel"
QUERY_STRING=-V "$bin/lorva-deadel"
echo

# Everything the program and the kernel touch lies below the tree.
export DBROOT="$tree" HOME="$tree" DBSPOOL="$tree/spool/" SQLADIAG="$tree/diag"
export LORVAINI="$tree"
unset SQLOPT DBSOCKETS DBPORT APITRACE SERVERDB DBNAME 2>/dev/null || true
mkdir -p "$tree/www/dea" "$tree/spool/config"
printf 'DEUSER secret\n' > "$tree/logins"
chmod 600 "$tree/logins"
printf 'text/html html htm\n' > "$tree/mime.types"
cat > "$tree/lorva.ini" <<INI
[lorva]
mimetypefile=$tree/mime.types
lorvaroot=lorva
httproot=$tree/www
dearoot=dea
deserverdb=DB1
deuser=DEUSER
depassword=secret
MaxSessions=2
MaxKeepDefaultSessions=1
INI
printf '[lorva]\nServerDB = DB1\n' > "$tree/spool/config/odbc.ini"

echo "== the stand-in kernel: standin-kernel --data DIR --logins FILE DB1"
"$bin/standin-kernel" --data "$tree/data" --logins "$tree/logins" --log "$tree/kernel.log" \
  DB1 > "$tree/kernel.out" &
kernel_pid=$!
tries=0
until grep -q ready "$tree/kernel.out" 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ] || ! kill -0 "$kernel_pid" 2>/dev/null; then
    echo "the kernel did not start" >&2
    exit 1
  fi
  sleep 0.1
done

show() {
  echo "-- DEADM rows (URL|field|table|user) and collection tables:"
  printf 'connect - DB1 DEUSER secret\nquery SELECT DocumentURL, FormFieldName, TableName, Username FROM DEADM ORDER BY DocumentURL, FormFieldName\nquery SELECT name FROM sqlite_master WHERE type = '"'table'"' AND name LIKE '"'COLL%%'"'\n' |
    "$bin/lorva-dea-fixture" | sed 's/^/   /'
  echo "-- form files below $tree/www/dea:"
  ls "$tree/www/dea" | sed 's/^/   /'
}

echo
echo "== two forms registered through the gateway's layer: f.htm (table COLL1) and g.htm (COLL2)"
"$bin/lorva-dea-fixture" <<FIX
connect - DB1 DEUSER secret
deadm
table COLL1
table COLL2
register f.htm COLL1 - DB1 DEUSER secret
register g.htm COLL2 - DB1 DEUSER secret
form $tree/www dea f.htm
form $tree/www dea g.htm
FIX
show

body='FormUrl=f.htm&WhatTable=drop'
before=$(grep -c ': order ' "$tree/kernel.log")
echo
echo "== the delete as a POST: $body"
status=0
printf '%s' "$body" | REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
  CONTENT_LENGTH=${#body} "$bin/lorva-deadel" || status=$?
echo
echo "(exit code $status)"
echo
echo "== the kernel's orders of the delete"
grep ': order ' "$tree/kernel.log" | tail -n +$((before + 1)) | sed 's/^.*: order /   order /'
echo
echo "== after it"
show
