#!/bin/sh
# Runs a test program on its own Xvfb server with the openbox window manager,
# so that windows get the frames, hints and placement a desktop gives them.
# Exit 77 (skipped) when either is missing.
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is not installed"; exit 77; }
command -v openbox >/dev/null 2>&1 || { echo "openbox is not installed"; exit 77; }
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'openbox >/dev/null 2>&1 & exec "$@"' sh "$@"
