#!/usr/bin/env bash
# Plays the real program from the keyboard alone, as a player without a mouse would: real key
# presses on the real windows of the built executable, found by their captions. The title and
# the settings by their buttons' focus (Tab, Return), then the whole default game with the keys
# of the cards, 1 to 8 from the main row and from the keypad in turn, every move report
# confirmed with Return, the result window, the play-again dialog and the end with
# "やめちゃう". The pointer never moves. A screenshot of every step goes to the shots directory.
# Fails when a window does not come or go, or does not take the keyboard, within its bound, when
# the program dies on the way, when the pointer moved, or when the program does not end by
# itself with status 0.
#
# usage: play_by_keys.sh <zorven executable> <shots directory>
set -euo pipefail

exe=$1
shots=$2

# Without a display, a virtual one of our own for this script alone (xvfb-run ends it).
if [ -z "${DISPLAY:-}" ]; then
  auth=$(mktemp -d)
  status=0
  xvfb-run -a -f "$auth/Xauthority" -s "-screen 0 1024x768x24" "$0" "$@" || status=$?
  rm -rf "$auth"
  exit "$status"
fi

for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

rm -rf "$shots"
mkdir -p "$shots"
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}
# No sound client may start a sound server of its own for this run.
if [ -z "${PULSE_CLIENTCONFIG:-}" ]; then
  printf 'autospawn = no\n' >"$runtime/client.conf"
  export PULSE_CLIENTCONFIG="$runtime/client.conf"
fi

pointer=$(xdotool getmouselocation --shell | grep -E '^[XY]=')

QT_QPA_PLATFORM=xcb "$exe" >"$shots/zorven.log" 2>&1 &
pid=$!
finished=0
cleanup() {
  if [ "$finished" -eq 0 ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

step=0
shot() {
  step=$((step + 1))
  import -window root "$shots/$(printf '%02d' "$step")-$1.png"
}

fail() {
  echo "e2e: $*" >&2
  import -window root "$shots/failure.png" 2>/dev/null || true
  echo "e2e: program output:" >&2
  cat "$shots/zorven.log" >&2
  exit 1
}

alive() {
  kill -0 "$pid" 2>/dev/null || fail "the program is gone ($1)"
}

# Polls up to ten seconds: the program has to answer a key far sooner than that.
tries=100
pause() { sleep 0.1; }

# The ids of the visible windows whose captions match a pattern. Captions are read as the
# window manager reads them (_NET_WM_NAME): a message box carries its caption only there.
visible() {
  local id name
  for id in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    if [[ $name =~ $1 ]]; then echo "$id"; fi
  done
  return 0
}

# Sets win to the id of the visible window whose caption matches the pattern, once there is
# one, and waits until that window has the keyboard: every key below goes where the keyboard
# is, so a key sent before would be lost.
win=
wait_window() {
  local focus=
  win=
  for _ in $(seq "$tries"); do
    alive "waiting for '$1'"
    win=$(visible "$1" | head -n 1)
    [ -n "$win" ] && break
    pause
  done
  [ -n "$win" ] || fail "no window '$1' came"
  for _ in $(seq "$tries"); do
    alive "waiting for '$1' to take the keyboard"
    focus=$(xdotool getwindowfocus 2>/dev/null || true)
    [ "$focus" = "$win" ] && return
    pause
  done
  fail "window '$1' did not take the keyboard"
}

wait_no_window() {
  for _ in $(seq "$tries"); do
    alive "waiting for '$1' to go"
    [ -z "$(visible "$1")" ] && return
    pause
  done
  fail "window '$1' did not go"
}

# Keys as the keyboard sends them, to whichever window has it.
key() {
  alive "pressing $*"
  xdotool key "$@"
}

# A message box has the caption of the program's name; Return confirms it.
box_caption='^ZORVEN$'
confirm_box() {
  local id
  wait_window "$box_caption"
  id=$win
  if [ $# -gt 0 ]; then shot "$1"; fi
  key Return
  for _ in $(seq "$tries"); do
    alive "confirming a message box"
    visible "$box_caption" | grep -qx "$id" || return 0
    pause
  done
  fail "the message box did not close on Return"
}

title='^ZORVEN for WINDOWS$'
settings='ゲーム設定$'
game='^ZORVEN for WINDOWS 0\.59P$'
graph='グラフ$'
result='結果発表'
replay='^リプレイ確認$'

wait_window "$title"
shot title
key Tab Return # from "このﾊﾞｰｼﾞｮﾝの制限" to "ゲームへ"

wait_window "$settings"
wait_no_window "$title"
shot settings
key Return # "確定してｹﾞｰﾑへ" has the focus

# The default game: three seats (a person, then two computer players), ten turns; each key
# plays the person's card, then both computers move, every move reported in a box of its own.
wait_window "$game"
wait_no_window "$settings"
shot game-start
for turn in $(seq 10); do
  card=$(((turn - 1) % 8 + 1))
  if [ $((turn % 2)) -eq 1 ]; then pressed=$card; else pressed=KP_$card; fi
  key "$pressed"
  if [ "$turn" -le 2 ] || [ "$turn" -eq 10 ]; then
    confirm_box "turn$turn-key-$pressed-you"
    confirm_box "turn$turn-com2"
    confirm_box "turn$turn-com3"
  else
    confirm_box
    confirm_box
    confirm_box
  fi
  if [ "$turn" -eq 1 ]; then
    [ -n "$(visible "$graph")" ] || fail "no progress graph after the first move"
  fi
  if [ "$turn" -lt 10 ]; then wait_window "$game"; fi
done

wait_window "$result"
shot result
key Return # "ゲーム終了"
wait_window "$replay"
shot replay
key Tab Return # from "しちゃう" to "やめちゃう"

for _ in $(seq "$tries"); do
  kill -0 "$pid" 2>/dev/null || break
  pause
done
if kill -0 "$pid" 2>/dev/null; then fail "the program did not end on やめちゃう"; fi
finished=1
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
now=$(xdotool getmouselocation --shell | grep -E '^[XY]=')
[ "$now" = "$pointer" ] || fail "the pointer moved: from $pointer to $now"
echo "e2e: a whole game played by keys; shots in $shots"
