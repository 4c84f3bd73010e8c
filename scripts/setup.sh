#!/usr/bin/env bash
# Installs what is missing on Debian 12. "setup.sh product" installs what building and running the
# program needs; "setup.sh test" (the default) adds what the tests, the benchmarks and the checks need;
# "setup.sh package" adds what building and checking the Debian package needs.
set -euo pipefail
PRODUCT=(cmake g++ make pkg-config qt6-base-dev qt6-image-formats-plugins libsqlite3-dev zlib1g-dev
         libminizip-dev libsdl2-dev fonts-dejavu-core fonts-wqy-microhei adwaita-icon-theme libexiv2-dev libheif-dev
         libdeflate-dev libjpeg62-turbo-dev libwebp-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools
         qt6-translations-l10n)
TESTING=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3 clang-format unzip dbus-daemon
         desktop-file-utils appstream parallel)
PACKAGING=(dpkg-dev lintian desktop-file-utils appstream)
case "${1:-test}" in
  product) PKGS=("${PRODUCT[@]}") ;;
  test) PKGS=("${PRODUCT[@]}" "${TESTING[@]}") ;;
  package) PKGS=("${PRODUCT[@]}" "${PACKAGING[@]}") ;;
  *) echo "usage: $0 [product|test|package]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
