#!/bin/sh
# Starts the window program; without a display it runs on a virtual one (Xvfb).
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && [ -z "$QT_QPA_PLATFORM" ]; then
  echo "No display found: starting Lumora on a virtual display (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
fi
exec "$@"
