#!/usr/bin/env bash
# Builds the Debian package moyin_<version>_<arch>.deb in build-package/ (Release, without tests,
# with Debian's hardening flags) and checks it with lintian. Install it with
#   apt install ./build-package/moyin_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB)
deb=$(ls build-package/moyin_*.deb)
# Errors fail the build; warnings are shown.
lintian --fail-on error --no-tag-display-limit "$deb"
echo "Package: $deb"
