#!/bin/sh
# Installs the Debian packages the build, the tests and the example need,
# when any of them is missing. Runs apt-get as root, or through sudo.
set -e
PKGS="build-essential cmake pkg-config libgtest-dev libnspr4-dev libcrypt-dev
unixodbc unixodbc-dev libsqliteodbc odbcinst openjdk-17-jdk-headless perl
clang locales libicu-dev"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing
