#!/usr/bin/env bash
# Builds the Debian package into build-deb/: the program configured for /usr,
# without tests or benchmarks, then cpack -G DEB (dependencies by dpkg-shlibdeps).
# Checked by scripts/check-package.sh (lintian and the AppStream validators among it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
# Debian's compiler and linker flags, every hardening feature on, as a
# package built by dpkg-buildpackage would have them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS (_FORTIFY_SOURCE is there).
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBRENNICK_BUILD_TESTS=OFF -DBRENNICK_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build build-deb "$@"
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/brennick_*.deb
