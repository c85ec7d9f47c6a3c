#!/bin/sh
# The menu entry and the AppStream data pass the validators that desktops and software centres
# apply. Usage: validate_desktop_data.sh DESKTOP_FILE METAINFO_FILE
# Exit 77 (skipped) when a validator is not installed; `make test` installs both.
set -e
desktop=$1
metainfo=$2
for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (Debian packages desktop-file-utils, appstream)" >&2
    exit 77
  fi
done
# desktop-file-validate prints hints without failing; any output at all counts as a finding.
findings=$(desktop-file-validate "$desktop" 2>&1) || { echo "$findings" >&2; exit 1; }
if [ -n "$findings" ]; then
  echo "$findings" >&2
  exit 1
fi
# Offline: the screenshot's web address is checked for its form, not fetched.
appstreamcli validate --no-net --pedantic "$metainfo"
