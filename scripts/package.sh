#!/usr/bin/env bash
# Builds the Debian package moyin_<version>_<arch>.deb in build-package/ (Release, without tests,
# with Debian's hardening flags) and checks it with lintian. Install it with
#   apt install ./build-package/moyin_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on every run: CMake reads CFLAGS and LDFLAGS from the environment only into a new cache.
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
      "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" "$@" >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB)
deb=$(ls build-package/moyin_*.deb)
# Errors fail the build; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "Package: $deb"
