#!/usr/bin/env bash
# Installs the build and test dependencies on Debian 12 when any is missing.
set -euo pipefail
PKGS=(cmake g++ make pkg-config qt6-base-dev qt6-image-formats-plugins libsqlite3-dev zlib1g-dev
      libminizip-dev libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
      fonts-dejavu-core fonts-wqy-microhei python3 adwaita-icon-theme)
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
