#!/usr/bin/env bash
# Builds the Debian package veltra_<version>_<arch>.deb into build/ from the
# project's build (install it with: apt-get install ./build/veltra_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# dpkg-shlibdeps works out the package's library dependencies.
if ! command -v dpkg-shlibdeps >/dev/null; then
  SUDO=""; if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends dpkg-dev file
fi
bash scripts/build.sh
cmake --build build --target manual
cd build
cpack -G DEB
ls -l veltra_*.deb
