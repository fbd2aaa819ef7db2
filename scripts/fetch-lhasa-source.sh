#!/usr/bin/env bash
# Fetches the source of Debian's lhasa package into the given directory
# (default build-win/lhasa-source), for the Windows build, which compiles
# the library itself: there is no mingw package of it. Uses only Debian's
# archive; as root it adds a deb-src entry for it when apt has none.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=${1:-build-win/lhasa-source}

if ls -d "$dest"/lhasa-*/lib >/dev/null 2>&1; then
  exit 0
fi

has_deb_src() {
  grep -rhsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ >/dev/null
}

if ! has_deb_src; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "No deb-src entry in apt's sources; as root this script adds one for Debian's archive." >&2
    exit 1
  fi
  . /etc/os-release
  suite=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
  cat >/etc/apt/sources.list.d/veldmor-deb-src.sources <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt-get update -qq
fi

mkdir -p "$dest"
(cd "$dest" && apt-get source -qq lhasa >/dev/null)
ls -d "$dest"/lhasa-*/lib >/dev/null
