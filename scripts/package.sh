#!/usr/bin/env bash
# Builds the Debian package into build-deb/: the program configured for /usr,
# without tests or benchmarks, then cpack -G DEB (dependencies by dpkg-shlibdeps).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBRENNICK_BUILD_TESTS=OFF -DBRENNICK_BUILD_BENCH=OFF >/dev/null
cmake --build build-deb "$@"
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/brennick_*.deb
