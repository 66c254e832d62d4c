#!/usr/bin/env bash
# Plays the real program as a player would: real pointer clicks and key presses on the real
# windows of the built executable, found by their captions. From the title through the settings
# to the default game, every move report confirmed with Return, the result, the play-again
# dialog, a second game the same way, and the end with "やめちゃう". A screenshot of every step
# goes to the shots directory. Fails when a window does not come or go within its bound, when
# the program dies on the way, or when it does not end by itself with status 0 at the end.
#
# usage: play_two_games.sh <zorven executable> <shots directory>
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

"$exe" >"$shots/zorven.log" 2>&1 &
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

# Polls up to ten seconds: the program has to answer a click far sooner than that.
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

# Sets win to the id of the visible window whose caption matches the pattern, once there is one.
win=
wait_window() {
  for _ in $(seq "$tries"); do
    alive "waiting for '$1'"
    win=$(visible "$1" | head -n 1)
    [ -n "$win" ] && return
    pause
  done
  fail "no window '$1' came"
}

wait_no_window() {
  for _ in $(seq "$tries"); do
    alive "waiting for '$1' to go"
    [ -z "$(visible "$1")" ] && return
    pause
  done
  fail "window '$1' did not go"
}

# A left click at the middle of a control given in catalogue twips (left top width height),
# through the pointer, relative to the window's client area.
click() {
  local id=$1 x=$(((${2} + ${4} / 2) / 15)) y=$(((${3} + ${5} / 2) / 15))
  alive "clicking"
  xdotool mousemove --window "$id" "$x" "$y" click 1
}

# A message box has the caption of the program's name. Return confirms it once it has the
# keyboard, as it has by itself without a window manager.
box_caption='^ZORVEN$'
confirm_box() {
  local id focus=
  wait_window "$box_caption"
  id=$win
  for _ in $(seq "$tries"); do
    focus=$(xdotool getwindowfocus 2>/dev/null || true)
    [ "$focus" = "$id" ] && break
    pause
  done
  [ "$focus" = "$id" ] || fail "the message box did not take the keyboard"
  if [ $# -gt 0 ]; then shot "$1"; fi
  xdotool key Return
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

# One game with the default settings: three seats (a person, then two computer players), ten
# turns; every move is reported in a box of its own. Ends with the play-again dialog in win.
play_game() {
  local n=$1 turn

  wait_window "$title"
  shot "game$n-title"
  if [ "$n" -eq 1 ]; then
    click "$win" 840 2160 2055 615 # "このﾊﾞｰｼﾞｮﾝの制限": the note
    shot "game$n-title-note"
    click "$win" 840 2160 2055 615 # and the title lines again
  fi
  click "$win" 4560 2160 2775 615 # "ゲームへ"

  wait_window "$settings"
  wait_no_window "$title"
  shot "game$n-settings"
  click "$win" 5880 3240 3495 615 # "確定してｹﾞｰﾑへ"

  wait_window "$game"
  local game_id=$win
  wait_no_window "$settings"
  wait_no_window "$result"
  shot "game$n-start"
  for turn in $(seq 10); do
    click "$game_id" 360 840 1575 375 # card 1
    if [ "$turn" -eq 1 ] || [ "$turn" -eq 10 ]; then
      confirm_box "game$n-turn$turn-you"
      confirm_box "game$n-turn$turn-com2"
      confirm_box "game$n-turn$turn-com3"
    else
      confirm_box
      confirm_box
      confirm_box
    fi
    if [ "$turn" -eq 1 ]; then
      wait_window "$graph"
      shot "game$n-turn1-graph"
    fi
  done

  wait_window "$result"
  shot "game$n-result"
  click "$win" 3120 3360 2055 495 # "ゲーム終了"
  wait_window "$replay"
  shot "game$n-replay"
}

play_game 1
click "$win" 120 600 2295 375 # "しちゃう"
wait_window "$title"
wait_no_window "$replay"
wait_no_window "$game"

play_game 2
click "$win" 3000 600 2655 375 # "やめちゃう"

for _ in $(seq "$tries"); do
  kill -0 "$pid" 2>/dev/null || break
  pause
done
if kill -0 "$pid" 2>/dev/null; then fail "the program did not end on やめちゃう"; fi
finished=1
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "e2e: two games played; shots in $shots"
