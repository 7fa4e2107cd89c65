#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# the package lists are fetched only when something is missing.
#   scripts/setup.sh            build, tests, numconv, the Python package
#   scripts/setup.sh --windows  also the 32-bit Windows cross-build and wine
#   scripts/setup.sh --fuzz     also clang (and llvm for coverage), for the libFuzzer targets
# Options combine: scripts/setup.sh --windows --fuzz
set -euo pipefail

packages=(cmake ninja-build gcc g++ pkg-config binutils python3 zip unzip
  libgtest-dev libgmock-dev libbenchmark-dev libzip-dev zlib1g-dev libdeflate-dev libpugixml-dev libxml2-dev libsnappy-dev
  dpkg-dev file libxlsxwriter-dev libreoffice-calc-nogui python3-openpyxl
  python3-dev python3-pybind11 pybind11-dev python3-pytest python3-pandas python3-dask python3-distributed)
windows=0
for option in "$@"; do
  case "$option" in
    --windows)
      windows=1
      packages+=(g++-mingw-w64-i686 wine wine32:i386)
      ;;
    --fuzz) packages+=(clang llvm) ;;
    *) echo "setup.sh: unknown option '$option' (--windows, --fuzz)" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

if [[ $windows -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
