# Runs the Windows desktop program (zk4update.exe) under Wine on Xvfb with
# openbox against the simulated reader/writer (zk4sim), through Wine's own
# COM port mapping. Sourced by scripts/windows-gui-test.sh and
# tools/screenshots-windows.sh; not a program of its own.
#
#   wine_desktop_setup BUILD_DIR        the prefix, its Japanese font, COM1
#   wine_desktop_run NAME OUT [zk4sim options...]
#                                       one update under the test pilot; the
#                                       pilot's pictures, the program's output,
#                                       the simulator's flash (flash.bin) and
#                                       the update record land in OUT/NAME
#                                       (app-out.txt: the output with LF ends);
#                                       RUN_RC is the program's exit status
#                                       (0 OK, 1 NG)
#   wine_sim_start DIR [zk4sim options...]
#   wine_sim_stop                       a simulator on COM1 alone (for other
#                                       programs than the desktop one): its
#                                       flash in DIR/flash.bin
# WGUI_EXE (set by wine_desktop_setup to the build's zk4update.exe) may be
# pointed at another copy, e.g. an installed one by its Windows path.
# ZK4SIM names the simulator (default build/bin/zk4sim, a Linux build).
# Wine's menu builder is off: it would write desktop entries into the home
# folder of whoever runs this for every shortcut an installer makes.

# Wine's COM1 is registered once to a fixed link (HKLM\Software\Wine\Ports),
# which each run points at its simulator's pseudo-terminal; Wine rebuilds its
# own dosdevices links at every start, so those would not last.
wine_desktop_setup() {
  WGUI_BUILD=$(cd "$1" && pwd)
  WINEPREFIX=$WGUI_BUILD/wineprefix
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  WGUI_EXE=$WGUI_BUILD/bin/zk4update.exe
  WGUI_COM1=$WGUI_BUILD/zk4-com1
  ZK4SIM=${ZK4SIM:-$PWD/build/bin/zk4sim}
  [ -f "$WGUI_EXE" ] || { echo "wine-desktop: $WGUI_EXE is missing (scripts/windows-gui.sh builds it)" >&2; return 1; }
  [ -x "$ZK4SIM" ] || { echo "wine-desktop: $ZK4SIM is missing (scripts/build.sh zk4sim builds it)" >&2; return 1; }
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # The prefix itself keeps the menu builder off, for a Wine started by hand.
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d "" /f >/dev/null 2>&1
    wineserver -w
  fi
  # IPA Gothic and Mincho in the prefix's font folder: the Japanese texts are
  # drawn with them whatever Wine finds on the system.
  local fonts=$WINEPREFIX/drive_c/windows/Fonts f
  mkdir -p "$fonts"
  for f in /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf \
           /usr/share/fonts/opentype/ipafont-mincho/ipam.ttf /usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf; do
    [ -f "$f" ] && ln -sfn "$f" "$fonts/$(basename "$f")"
  done
  if ! wine reg query 'HKLM\Software\Wine\Ports' /v COM1 2>/dev/null | grep -qF "$WGUI_COM1"; then
    wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$WGUI_COM1" /f >/dev/null 2>&1
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  WGUI_APPDATA=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming 2>/dev/null | grep -v /Public/ | head -n1)
  WGUI_RECORD=$WGUI_APPDATA/zk4update/zk4update-record.csv
}

wine_sim_start() {
  local dir=$1
  shift
  rm -f "$dir/sim-in"
  mkfifo "$dir/sim-in"
  "$ZK4SIM" --config "$WGUI_BUILD/bin/zk4update.ini" --flash-out "$dir/flash.bin" "$@" \
    <"$dir/sim-in" >"$dir/sim-out" 2>"$dir/sim-err" &
  WSIM_PID=$!
  exec 8>"$dir/sim-in" # the simulator runs while this stays open
  local device="" _
  for _ in $(seq 200); do
    device=$(head -n1 "$dir/sim-out" 2>/dev/null || true)
    [ -n "$device" ] && break
    sleep 0.05
  done
  if [ -z "$device" ]; then
    echo "wine-desktop: zk4sim did not start" >&2
    cat "$dir/sim-err" >&2
    exec 8>&-
    kill "$WSIM_PID" 2>/dev/null || true
    return 1
  fi
  ln -sfn "$device" "$WGUI_COM1"
}

wine_sim_stop() {
  exec 8>&-
  wait "$WSIM_PID" 2>/dev/null || true
  # Pseudo-terminal numbers come back: the link goes with its simulator.
  rm -f "$WGUI_COM1"
}

wine_desktop_run() {
  local name=$1 out=$2
  shift 2
  local dir=$out/$name
  rm -rf --one-file-system "$dir"
  mkdir -p "$dir/shots"
  wine_sim_start "$dir" "$@" || return 1
  # The record of this run alone (the prefix is the build's own).
  rm -f "$WGUI_RECORD"
  local shots
  shots=$(winepath -w "$dir/shots" 2>/dev/null)
  local start=$SECONDS
  set +e
  ZK4_AUTOPILOT=1 ZK4_AUTOPILOT_SHOTS="$shots" ZK4_AUTOPILOT_TIMEOUT=300 \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c 'openbox >/dev/null 2>&1 & sleep 1; wine "$0"; rc=$?; wineserver -k 2>/dev/null; exit $rc' "$WGUI_EXE" \
    >"$dir/app-out" 2>"$dir/app-err"
  RUN_RC=$?
  set -e
  RUN_SECONDS=$((SECONDS - start))
  wine_sim_stop
  [ -f "$WGUI_RECORD" ] && cp "$WGUI_RECORD" "$dir/record.csv"
  # A Windows program's text output ends its lines with CR LF.
  tr -d '\r' <"$dir/app-out" >"$dir/app-out.txt"
  echo "wine-desktop: $name ended with $RUN_RC after $RUN_SECONDS s: $(grep '^zk4update pilot:' "$dir/app-out.txt" | tail -n1)"
  return 0
}
