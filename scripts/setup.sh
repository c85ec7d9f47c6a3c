#!/bin/sh
# Installs the Debian packages given as arguments that are not installed yet. As root it runs
# apt-get itself (one update, then one install); otherwise it prints the command and stops.
# On a ready machine it does nothing and touches no package list. A first argument
# --no-install-recommends installs the packages without the ones they recommend.
set -e
options=""
if [ "${1:-}" = --no-install-recommends ]; then
  options=$1
  shift
fi
missing=""
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages:$missing" >&2
  echo "Run as root: apt-get update && apt-get install -y${options:+ $options}$missing" >&2
  exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y $options $missing
