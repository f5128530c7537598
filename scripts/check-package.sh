#!/usr/bin/env bash
# Builds the Debian package and checks it on a fresh Debian 12 root: installs
# it there with apt-get, creates and fills a database with the installed
# veltra-cli, prints a sheet from the installed templates and starts the
# installed window under Xvfb. Needs root (chroot) and debootstrap.
# ROOT=<folder> reuses a root made earlier (it is then not removed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/package.sh
DEB=$(ls -t build/veltra_*.deb | head -1)
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi
ROOT_GIVEN=${ROOT:-}
ROOT=${ROOT:-$(mktemp -d /tmp/veltra-deb12.XXXXXX)}
cleanup() {
  # Lazily: a process started in the root may still hold /dev for a moment,
  # and nothing may be removed through a mount that is still there.
  for m in dev/pts proc dev; do umount -l "$ROOT/$m" 2>/dev/null || true; done
  if [ -z "$ROOT_GIVEN" ] && ! mount | grep -q " $ROOT/"; then rm -rf "$ROOT"; fi
}
trap cleanup EXIT
if [ ! -x "$ROOT/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$ROOT" http://deb.debian.org/debian
fi
mount -t proc proc "$ROOT/proc"
mount --bind /dev "$ROOT/dev"
mount --bind /dev/pts "$ROOT/dev/pts"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
cp "$DEB" "$ROOT/tmp/"
in_root() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$DEB")" xvfb xauth
in_root ls /usr/share/veltra /usr/share/applications/veltra.desktop
in_root sh -c 'cd /tmp && veltra-cli --db /tmp/check.sqlite init && veltra-cli --db /tmp/check.sqlite demo'
# A sheet printed from the installed templates, away from any build tree.
in_root sh -c 'mkdir -p /tmp/prints && cd / && veltra-cli --db /tmp/check.sqlite print-sheet --year $(date +%Y) \
  --lab GDA01 --round-number 1 --type 1 --out /tmp/prints && ls /tmp/prints/F_1_*.xlsx'
# The desktop entry's command, on the embedded database of a new user.
in_root sh -c 'Exec=$(sed -n "s/^Exec=//p" /usr/share/applications/veltra.desktop);
  HOME=/tmp/home; mkdir -p $HOME; export HOME;
  xvfb-run -a -s "-screen 0 1280x720x24" timeout 8 $Exec; rc=$?;
  test $rc -eq 124 && ls -l $HOME/.local/share/veltra/veltra.sqlite'
echo "Package $(basename "$DEB") installed and started on Debian 12."
