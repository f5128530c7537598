#!/usr/bin/env bash
# Installs, builds, starts a throw-away PostgreSQL server and runs all tests
# against SQLite and PostgreSQL.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
# The user manual is laid out with pictures the program takes of itself: a
# run of the whole window, so it is checked here too.
cmake --build build --target manual

PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
PGPORT=${VELTRA_TEST_PG_PORT:-55433}
# Another server (a developer's own) may hold the port: take the next free one.
if [ -z "${VELTRA_TEST_PG_PORT:-}" ]; then
  while (exec 3<>"/dev/tcp/127.0.0.1/$PGPORT") 2>/dev/null; do PGPORT=$((PGPORT + 1)); done
fi
PGDIR=$(mktemp -d /tmp/veltra-pg.XXXXXX)
RUNAS=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$PGDIR"
  RUNAS=(su postgres -s /bin/sh -c)
else
  RUNAS=(sh -c)
fi
stop_pg() { "${RUNAS[@]}" "$PGBIN/pg_ctl -D $PGDIR/data -m immediate stop" >/dev/null 2>&1 || true; rm -rf "$PGDIR"; }
trap stop_pg EXIT
"${RUNAS[@]}" "$PGBIN/initdb -D $PGDIR/data -A trust -U postgres -E UTF8" >/dev/null
"${RUNAS[@]}" "$PGBIN/pg_ctl -D $PGDIR/data -o '-k $PGDIR -p $PGPORT -c listen_addresses=127.0.0.1 -c fsync=off' -l $PGDIR/log -w start" >/dev/null
export VELTRA_TEST_PG="127.0.0.1:$PGPORT"
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j2 --timeout 900
