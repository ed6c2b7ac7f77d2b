#!/usr/bin/env bash
# The terminal edition on Windows, under Wine: builds zk4update-cli.exe
# (static, with no DLL beyond Windows' own), then runs it against the Linux
# build's zk4sim through Wine's own COM mapping, and checks what a
# technician's Windows PC would show: an OK update, an NG one, two ports at
# once (and Ctrl+C to their coordinator alone), a backup, a read-out, an
# update from a Japanese file name, the update record under %APPDATA% and
# under a Japanese name, a second run refused by the port lock, and every
# exit status. The log lines must be byte for byte those of the Linux
# program; Japanese text must reach a console set to code page 932 as text.
#
# The cases wait on the simulated line in real time, so those that do not
# need each other's results run at the same time, each with its own COM
# ports, simulators and files, through the one wineserver; a case that uses
# another's result (the backup, the read-out, the record's first row) starts
# once that case has ended. Each case's lines are shown together, in the
# order below.
#   scripts/windows-cli-test.sh
# WIN_BUILD_DIR names the Windows build folder (default build-win, made by
# scripts/windows-test.sh when it is not there yet); LINUX_BUILD_DIR the
# Linux build with zk4sim (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
stage_start=$SECONDS
WIN_DIR=${WIN_BUILD_DIR:-build-win}
LINUX_DIR=${LINUX_BUILD_DIR:-build}

# script(1) gives the console check its terminal.
bash scripts/install-packages.sh --no-recommends g++-mingw-w64-x86-64-posix wine64 wine bsdutils nlohmann-json3-dev
if [ ! -f "$WIN_DIR/build.ninja" ]; then
  # Configured and built as the Windows suite builds it (running no test).
  WIN_BUILD_DIR=$WIN_DIR bash scripts/windows-test.sh -R '^$' >/dev/null
fi
cmake --build "$WIN_DIR" --target zk4update-cli >/dev/null
BUILD_DIR=$LINUX_DIR bash scripts/build.sh zk4sim zk4update-cli >/dev/null

WIN_DIR=$(cd "$WIN_DIR" && pwd)
LINUX_DIR=$(cd "$LINUX_DIR" && pwd)
EXE="$WIN_DIR/bin/zk4update-cli.exe"
SIM="$LINUX_DIR/bin/zk4sim"
LINUX_CLI="$LINUX_DIR/bin/zk4update-cli"
CONFIG="$PWD/resources/zk4update.ini"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# --- The program is one file that needs only Windows -----------------------
allowed='^(ADVAPI32|KERNEL32|msvcrt|ole32|OLEAUT32|SETUPAPI|SHELL32|USER32|WINMM|WS2_32|api-ms-win-[a-z0-9-]+)\.dll$'
dlls=$(x86_64-w64-mingw32-objdump -p "$EXE" | sed -n 's/^\s*DLL Name: //p')
echo "zk4update-cli.exe ($(stat -c %s "$EXE") bytes) imports: $(echo $dlls)"
for dll in $dlls; do
  grep -qiE "$allowed" <<<"$dll" || fail "zk4update-cli.exe needs $dll, which is no part of Windows"
done

# --- Wine: the prefix of the Windows suite, a COM port for each case ---------
WINEPREFIX="$WIN_DIR/wineprefix"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  # No menu builder in the prefix itself either (see scripts/windows-test.sh).
  wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d "" /f >/dev/null 2>&1
fi
# A crashed worker ends with its exception code, without Wine's crash dialog
# (whose desktop process would inherit and hold the worker's pipes).
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# Each COM port is mapped once to a fixed link, which each simulator points
# at its own pseudo-terminal (Wine reads the mapping when its server starts).
PORTS_DIR="$WIN_DIR/wine-ports"
mkdir -p "$PORTS_DIR"
wineserver -k 2>/dev/null || true
# COM23 stays unmapped: the console case names a port that is not there.
PORTS=(COM21 COM22 COM24 COM25 COM26 COM27 COM28 COM29 COM30 COM31 COM32)
mapped=$(wine reg query 'HKLM\Software\Wine\Ports' 2>/dev/null | tr -d '\r')
for com in "${PORTS[@]}"; do
  # No link left behind by an interrupted run: a port's link is there only
  # while its simulator runs.
  rm -f "$PORTS_DIR/$com" "$PORTS_DIR/$com.new"
  if ! grep -qE "^ +$com +REG_SZ +$PORTS_DIR/$com\$" <<<"$mapped"; then
    wine reg add 'HKLM\Software\Wine\Ports' /v $com /t REG_SZ /d "$PORTS_DIR/$com" /f >/dev/null 2>&1
  fi
done
wineserver -k 2>/dev/null || true
# The server stays in the foreground of this script's session, so that it is
# no session leader: a session leader would take the first pseudo-terminal it
# opens as its controlling terminal and, when a simulator ends, be hung up.
wineserver -f -p >"$WIN_DIR/wineserver-cli.log" 2>&1 &
server=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap cleanup EXIT
# Wine's own services start here, away from the runs' output pipes.
wine wineboot </dev/null >/dev/null 2>&1
winpath() { # a Unix path's Windows name (asked again if Wine's answer is no such name)
  local w
  for _ in 1 2 3; do
    w=$(wine winepath -w "$1" 2>/dev/null </dev/null | tr -d '\r')
    [[ $w =~ ^[A-Z]:\\ ]] && break
  done
  echo "$w"
}
APPDATA_DIR=$(wine winepath -u "$(wine cmd /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r')" 2>/dev/null)

WORK="$WIN_DIR/cli-under-wine"
rm -rf --one-file-system "$WORK"
mkdir -p "$WORK"
cd "$WORK"
rm -rf --one-file-system "$APPDATA_DIR/zk4update"
# The Windows names the cases use, asked of Wine once, before they start.
CONFIG_W=$(winpath "$CONFIG")
EXE_W=$(winpath "$EXE")
WORK_W=$(winpath "$WORK")
RECORD_W=$(winpath "$APPDATA_DIR/zk4update/zk4update-record.csv")

# --- Simulated reader/writers on pseudo-terminals ----------------------------
declare -A SIM_PID SIM_IN SIM_PTY
# Runs a program without the simulators' input ends, which this script
# holds: a simulator ends when its own is closed, so nothing else may hold it.
unheld() {
  local fd
  for fd in "${SIM_IN[@]}"; do eval "exec $fd>&-"; done
  exec "$@"
}
# sim_start name com args...: a zk4sim whose terminal the COM port's link
# leads to (com "-": no link, for the Linux program, which is given the
# terminal itself).
sim_start() {
  local name=$1 com=$2
  shift 2
  mkfifo "$name.in"
  (unheld "$SIM" --config "$CONFIG" --flash-out "$name.flash" "$@" <"$name.in" >"$name.sim" 2>&1) &
  SIM_PID[$name]=$!
  exec {fd}>"$name.in"
  SIM_IN[$name]=$fd
  # It says its terminal at once; a loaded machine may take a while.
  for _ in $(seq 600); do
    [ -s "$name.sim" ] && break
    sleep 0.05
  done
  SIM_PTY[$name]=$(head -n1 "$name.sim")
  [ -n "${SIM_PTY[$name]}" ] || fail "$name: zk4sim named no terminal ($(tail -n3 "$name.sim" | tr '\n' ' '))"
  [ "$com" = - ] && return
  ln -sfn "${SIM_PTY[$name]}" "$PORTS_DIR/$com.new"
  mv -T "$PORTS_DIR/$com.new" "$PORTS_DIR/$com"
}
sim_stop() { # name com: the simulator ends (its input closes), then its link goes
  local name=$1 com=$2 fd=${SIM_IN[$1]}
  exec {fd}>&-
  unset "SIM_IN[$name]"
  wait "${SIM_PID[$name]}" 2>/dev/null || true
  [ "$com" = - ] || rm -f "$PORTS_DIR/$com"
}

# Runs zk4update-cli.exe: run_win NAME args... (output in NAME.out, NAME.err,
# status in $status).
run_win() {
  local name=$1
  shift
  set +e
  (unheld wine "$EXE" "$@") </dev/null >"$name.out" 2>"$name.err"
  status=$?
  set -e
}
# linux_start NAME args...: the same with the Linux program, in the
# background (its process in $linux), its record kept aside (in NAME-data);
# linux_end waits for it.
linux_start() {
  local name=$1
  shift
  (XDG_DATA_HOME="$WORK/$name-data" unheld "$LINUX_CLI" "$@") </dev/null >"$name.out" 2>"$name.err" &
  linux=$!
}
linux_end() { wait "$linux" || true; }
expect_status() { # name expected
  if [ "$status" -eq "$2" ]; then pass "$1: exit status $2"; else fail "$1: exit status $status, not $2 ($(tail -n3 "$1.err" | tr '\n' ' '))"; fi
}
expect_text() { # name file text
  if grep -qF -- "$3" "$2"; then pass "$1: says \"$3\""; else fail "$1: $2 does not say \"$3\""; fi
}
same_lines() { # name: the Windows run's log is the Linux run's, byte for byte
  if cmp -s <(sed 's/^保存先: .*/保存先: (file)/' "$1.out") <(sed 's/^保存先: .*/保存先: (file)/' "$1-linux.out"); then
    pass "$1: $(wc -l <"$1.out") log lines byte for byte as on Linux"
  else
    fail "$1: the log differs from the Linux program's:"
    diff "$1-linux.out" "$1.out" | head -n 20 >&2 || true
  fi
}

# --- The cases ----------------------------------------------------------------
# Each runs in a subshell of its own (case_start), its lines in
# case-NAME.log, its failure count in case-NAME.failures; case_end waits for
# it and shows its lines. A case that stops half-way counts as a failure.
declare -A CASE_PID
case_start() { # name
  (
    failures=0
    start=$SECONDS
    "case_$1"
    echo "($1: $((SECONDS - start)) s)"
    echo "$failures" >"case-$1.failures"
  ) >"case-$1.log" 2>&1 &
  CASE_PID[$1]=$!
}
case_end() { # name
  local rc=0
  wait "${CASE_PID[$1]}" || rc=$?
  cat "case-$1.log"
  if [ -f "case-$1.failures" ]; then
    failures=$((failures + $(cat "case-$1.failures")))
  else
    fail "$1: the case stopped half-way (status $rc)"
  fi
}

# An OK update, with a backup under a Japanese name; the same update by the
# Linux program at the same time; then the update record under %APPDATA%,
# which holds this run's row alone (no other case writes to it before this
# one has ended).
case_ok() {
  sim_start ok COM21
  sim_start ok-linux -
  local linux
  linux_start ok-linux --port COM21 --port-map "COM21=${SIM_PTY[ok-linux]}" --yes --config "$CONFIG" --backup linux/更新前.mot
  run_win ok --port COM21 --yes --config "$CONFIG_W" --backup 'バックアップ\更新前.mot'
  expect_status ok 0
  sim_stop ok COM21
  linux_end
  sim_stop ok-linux -
  expect_text ok ok.out "アップデートが正常に終了しました。"
  expect_text ok ok.out "保存先: $WORK_W\\バックアップ\\更新前.mot"
  same_lines ok
  cmp -s "バックアップ/更新前.mot" linux/更新前.mot && pass "ok: the backup is the Linux program's, byte for byte" ||
    fail "ok: the backup differs from the Linux program's"
  cmp -s ok.flash ok-linux.flash && pass "ok: the flash holds what the Linux program wrote" || fail "ok: the flash differs"

  local record="$APPDATA_DIR/zk4update/zk4update-record.csv"
  if [ -f "$record" ]; then
    pass "record: $RECORD_W"
    [ "$(head -c3 "$record" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "record: no byte-order mark"
    [ "$(sed 1d "$record" | wc -l)" -eq 1 ] || fail "record: not one row"
    expect_text record "$record" ",COM21,19200,M515V7,ZK4V1.00A,DEMO-1.00,"
    # The header the Linux program writes.
    cmp -s <(head -n1 "$record") <(head -n1 "$WORK/ok-linux-data/zk4update/zk4update-record.csv") &&
      pass "record: the Linux program's header" || fail "record: the header differs from the Linux program's"
  else
    fail "record: no $record"
  fi
}

# An NG update (the device's CRC is wrong), recorded under a Japanese name;
# the Linux program's at the same time.
case_ng() {
  local jrecord
  jrecord="$WORK_W\\記録\\更新記録.csv"
  sim_start ng COM24 --wrong-crc
  sim_start ng-linux - --wrong-crc
  local linux
  linux_start ng-linux --port COM24 --port-map "COM24=${SIM_PTY[ng-linux]}" --yes --config "$CONFIG"
  run_win ng --port COM24 --yes --config "$CONFIG_W" --record "$jrecord"
  expect_status ng 1
  sim_stop ng COM24
  linux_end
  sim_stop ng-linux -
  same_lines ng
  [ -f "記録/更新記録.csv" ] && expect_text ng-record "記録/更新記録.csv" ",NG," || fail "ng: no record 記録/更新記録.csv"
}

# A read-out of what the OK update wrote.
case_read() {
  sim_start read COM27 --flash-in ok.flash
  run_win read --port COM27 --yes --config "$CONFIG_W" --read '読出し.mot'
  expect_status read 0
  sim_stop read COM27
  [ -s "読出し.mot" ] && pass "read: 読出し.mot written" || fail "read: no 読出し.mot"
}

# An update from the OK update's backup, by its Japanese file name. The
# backup held the simulator's first firmware: the update puts it back (the
# top 16 KB is never written).
case_image() {
  sim_start image COM28
  run_win image --port COM28 --yes --config "$CONFIG_W" --image "$WORK_W\\バックアップ\\更新前.mot"
  expect_status image 0
  sim_stop image COM28
  expect_text image image.out "アップデートが正常に終了しました。"
  cmp -s -n 245760 image.flash fresh.flash && pass "image: the flash holds the backed-up firmware again" ||
    fail "image: the flash does not hold the backup"
}

# Two reader/writers at once.
case_two() {
  sim_start two-a COM29
  sim_start two-b COM30
  run_win two --ports COM29,COM30 --yes --config "$CONFIG_W"
  expect_status two 0
  sim_stop two-a COM29
  sim_stop two-b COM30
  local com
  for com in COM29 COM30; do
    expect_text two two.out "[$com] アップデートが正常に終了しました。"
    grep -qE "^$com +M515V7 +ZK4V1.00A +DEMO-1.00 +OK " two.out && pass "two: $com OK in the summary" ||
      fail "two: $com not OK in the summary"
  done
}

# Ctrl+C to the coordinator alone reaches both workers. Wine turns a SIGINT
# to the coordinator's process into its console's Ctrl+C; the workers, which
# leave that to the coordinator, hear it on their input. Its record is its
# own file.
case_stop() {
  sim_start stop-a COM25
  sim_start stop-b COM26
  (unheld wine "$EXE" --ports COM25,COM26 --yes --config "$CONFIG_W" --record stop.csv) </dev/null >stop.out 2>stop.err &
  local coordinator=$!
  for _ in $(seq 600); do
    [ "$(grep -c 'Find ZK4 R/W' stop.out)" -ge 2 ] && break
    sleep 0.1
  done
  sleep 1 # both in their bit-rate change's settle
  kill -INT $coordinator 2>/dev/null ||
    fail "stop: the coordinator had ended before Ctrl+C ($(tail -n3 stop.err | tr '\n' ' '))"
  set +e
  wait $coordinator
  status=$?
  set -e
  expect_status stop 130
  sim_stop stop-a COM25
  sim_stop stop-b COM26
  local com
  for com in COM25 COM26; do
    expect_text stop stop.out "[$com] NG: 中断しました（Ctrl+C、ボーレート変更）。R/Wのファームウェアは変更していません"
  done
  cmp -s stop-a.flash fresh.flash && cmp -s stop-b.flash fresh.flash && pass "stop: both flashes unchanged" ||
    fail "stop: a flash changed"
  [ "$(grep -c ',NG,.*ボーレート変更（中断）' stop.csv)" -eq 2 ] && pass "stop: two NG rows naming the step" ||
    fail "stop: not two NG rows naming the step"
}

# A second run is refused while the first owns the port.
case_lock() {
  sim_start lock COM31
  mkfifo first.in
  (unheld wine "$EXE" --port COM31 --config "$CONFIG_W") <first.in >first.out 2>first.err &
  local first=$! hold
  exec {hold}>first.in
  for _ in $(seq 600); do
    grep -q "電源を入れ直してください" first.err 2>/dev/null && break
    sleep 0.1
  done
  run_win second --port COM31 --yes --config "$CONFIG_W"
  expect_status second 75
  expect_text second second.err "COM31 は別の更新で使用中です"
  echo >&$hold
  exec {hold}>&-
  set +e
  wait $first
  status=$?
  set -e
  expect_status first 0
  sim_stop lock COM31
}

# No reader/writer answers on the port (it writes no record row).
case_none() {
  sim_start silent COM22 --silent
  run_win none --port COM22 --yes --config "$CONFIG_W"
  expect_status none 2
  sim_stop silent COM22
}

# The exit statuses of runs refused before any port is opened (COM32 is
# mapped, with nothing behind it).
case_refusals() {
  run_win usage --no-such-option
  expect_status usage 64
  expect_text usage usage.err "zk4update-cli: Unknown option 'no-such-option'."
  printf 'S325FFFC0000FF\n' >'壊れた.mot'
  run_win refused --image-info --image '壊れた.mot'
  expect_status refused 65
  run_win unreadable --image-info --image 'ない.mot'
  expect_status unreadable 66
  run_win config --port COM32 --yes --config 'ない.ini'
  expect_status config 78
}

# A backup file that is already there (the OK update's) is never replaced.
case_taken() {
  run_win taken --port COM32 --yes --config "$CONFIG_W" --backup 'バックアップ\更新前.mot'
  expect_status taken 73
  # --json: the same refusal as JSON Lines, the file's Japanese name in UTF-8.
  run_win json-taken --json --port COM32 --yes --config "$CONFIG_W" --backup 'バックアップ\更新前.mot'
  expect_status json-taken 73
  [ "$(grep -c '^{"event":"' json-taken.out)" -eq 2 ] && pass "json-taken: start and result" ||
    fail "json-taken: not start and result: $(cat json-taken.out)"
  expect_text json-taken json-taken.out '"reason":"file_exists"'
  expect_text json-taken json-taken.out '\\バックアップ\\更新前.mot"'
}

# Japanese on a console set to code page 932. A port that is not there: the
# program says so in Japanese. The console (Wine's, on a terminal made by
# script) must show those characters; UTF-8 bytes written to it as they are
# would come out as CP932 mojibake.
case_console() {
  printf '@chcp 932 >nul\r\n@"%s" --port COM23 --yes --config "%s"\r\n' "$EXE_W" "$CONFIG_W" >console.bat
  (LANG=C.UTF-8 unheld script -qec "wine cmd /c console.bat" console.txt) </dev/null >/dev/null 2>&1 || true
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.txt | tr -d '\r' >console-text.txt
  expect_text console console-text.txt "R/Wモジュールが見つかりませんでした。"
}

mkdir -p "バックアップ" linux "記録"
# The simulator's first firmware, which updates from the backup put back and
# stopped runs leave alone.
sim_start fresh -
sim_stop fresh -
# First every case that needs no other's result; the ones that use the OK
# update's backup, read-out or record start when it has ended.
for c in ok ng stop none refusals console; do case_start $c; done
case_end ok
for c in read image two lock taken; do case_start $c; done
for c in ng read image two stop lock none refusals taken console; do case_end $c; done

echo "=== Windows terminal edition under Wine: $((SECONDS - stage_start)) s, $failures failure(s)"
[ "$failures" -eq 0 ]
