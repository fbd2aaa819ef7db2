#!/usr/bin/env bash
# Installs the Debian packages that building and the sample need; with
# --tests also those that only the tests use: lhasa and jlha-utils (two LZH
# archivers apart from the project's own, as independent checks), tmux,
# clang (fuzzing), and for the Windows build mingw-w64, wine, GoogleTest's
# sources, dpkg-dev (the lhasa source package), locales (a Japanese locale
# for wine) and zip. As root it installs what is missing with apt-get;
# otherwise it names the missing packages and fails.
#
#   scripts/install-deps.sh [--tests]
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  libgtest-dev libgmock-dev
  liblhasa-dev
)
case ${1:-} in
  --tests) packages+=(jlha-utils lhasa tmux clang libclang-rt-14-dev
                     g++-mingw-w64-x86-64-posix wine wine64 googletest dpkg-dev locales zip unzip groff-base) ;;
  '') ;;
  *) echo "usage: scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
