#!/usr/bin/env bash
# Installs, builds, creates the demonstration database (embedded SQLite) and
# starts the window on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
# "Instrukcja obsługi" opens the manual built beside the program.
cmake --build build --target manual
mkdir -p run
DB="run/demo.sqlite"
if [ ! -f "$DB" ]; then
  ./build/veltra-cli --db "$DB" init
  ./build/veltra-cli --db "$DB" demo
fi
echo "Demonstration database: $DB"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting under Xvfb (screen :99)."
  exec xvfb-run -n 99 -s "-screen 0 1600x1000x24" ./build/veltra --db "$DB"
fi
exec ./build/veltra --db "$DB"
