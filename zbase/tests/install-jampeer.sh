#!/bin/sh
# Installs the i386 build of jamnntpd, the JAM peer of the JAM tests, into a folder
# of its own (the amd64 build misreads JAM records). Its tests skip when it is absent.
# Usage: install-jampeer.sh [folder]   (default /opt/ftn-peers/jamnntpd-i386)
set -eu
dest=${1:-/opt/ftn-peers/jamnntpd-i386}
if [ -x "$dest/usr/sbin/jamnntpd" ] && [ -e /lib/ld-linux.so.2 ]; then
  exit 0
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt-get update
fi
dpkg -s libc6:i386 >/dev/null 2>&1 || apt-get install -y libc6:i386
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
(cd "$work" && apt-get download jamnntpd:i386)
mkdir -p "$dest"
dpkg -x "$work"/jamnntpd_*_i386.deb "$dest"
test -x "$dest/usr/sbin/jamnntpd"
