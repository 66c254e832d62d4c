# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the end-to-end scripts that drive the built program under X with xdotool. Provides:
#   begin_session "$@"     re-runs the calling script under a virtual display of its own
#                          (with_display.sh, which ends it) unless it already runs under one that
#                          with_display.sh started for it, or that the script started itself and
#                          marked (ZORVEN_OWN_DISPLAY="$DISPLAY $$"): never on the caller's
#                          display, which another job may end or share; then checks for
#                          xdotool and import, and makes a fresh $shots directory, a private
#                          runtime directory and a sound client setting that starts no server
#   require_tools TOOL...  fails at once, naming the first tool that is missing
#   start_program EXE...   starts the program with its output in $shots/zorven.log; sets pid, and
#                          ends it (if still running) and removes the runtime directory on exit
#   shot NAME, fail MSG    a numbered screenshot of the screen; a failure with a last screenshot
#                          and the program's output
#   alive, key, click      the program still runs; keys to whichever window has the keyboard; a
#                          click at the middle of a control given in catalogue twips
#   visible, captions      the program's visible windows by caption pattern, and all their captions
#   wait_window, wait_no_window, wait_focus, confirm_box, confirm_default_turn, expect_end
#                          waits, each bounded by $tries polls, that fail when the program dies
# and the caption patterns of the program's windows. The caller sets shots first.

begin_session() {
  if [ -z "${DISPLAY:-}" ] || { [ "${ZORVEN_OWN_DISPLAY:-}" != "$DISPLAY $PPID" ] &&
    [ "${ZORVEN_OWN_DISPLAY:-}" != "$DISPLAY $$" ]; }; then
    exec "$(dirname "${BASH_SOURCE[0]}")/with_display.sh" "$0" "$@"
  fi

  require_tools xdotool import
  rm -rf "${shots:?the caller sets shots first}"
  mkdir -p "$shots"
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}
  # No sound client may start a sound server of its own for this run.
  if [ -z "${PULSE_CLIENTCONFIG:-}" ]; then
    printf 'autospawn = no\n' >"$runtime/client.conf"
    export PULSE_CLIENTCONFIG="$runtime/client.conf"
  fi
}

require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/install-deps)" >&2; exit 1; }
  done
}

# Variables given before the call (QT_QPA_PLATFORM=xcb start_program ...) reach the program.
start_program() {
  "$@" >"$shots/zorven.log" 2>&1 &
  pid=$!
  finished=0
  trap cleanup EXIT
}

cleanup() {
  if [ "$finished" -eq 0 ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}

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

# Polls up to ten seconds: the program has to answer a click or a key far sooner than that.
tries=100
pause() { sleep 0.1; }

# The ids of the program's visible windows whose captions match a pattern. Captions are read as
# the window manager reads them (_NET_WM_NAME): a message box carries its caption only there.
# Ids come from xdotool's standard output alone, each checked to be a number (an X error on
# standard error is never taken for a window).
# A window destroyed while xdotool searches ends the search with an X error, as if there were no
# window at all: such a search is made again (a few times, then its answer stands).
program_windows() {
  local out err
  err=$(mktemp)
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    out=$(xdotool search --onlyvisible --pid "$pid" --name '.*' 2>"$err") || true
    grep -q 'X Error' "$err" || break
    pause
  done
  rm -f "$err"
  printf '%s\n' "$out"
}

visible() {
  local id name
  for id in $(program_windows); do
    [[ $id =~ ^[0-9]+$ ]] || { echo "e2e: xdotool gave '$id' for a window id" >&2; continue; }
    name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    if [[ $name =~ $1 ]]; then echo "$id"; fi
  done
  return 0
}

# The captions of all the program's visible windows, sorted, one a line. (The toolkit's own
# mapped helper windows have none.)
captions() {
  local id
  for id in $(program_windows); do
    [[ $id =~ ^[0-9]+$ ]] || { echo "e2e: xdotool gave '$id' for a window id" >&2; continue; }
    xdotool getwindowname "$id" 2>/dev/null || true
  done | grep -v '^$' | sort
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

# Waits until the window with id $1 has the keyboard; $2 names it in the messages. A key sent
# before would go elsewhere.
wait_focus() {
  local focus=
  for _ in $(seq "$tries"); do
    alive "waiting for $2 to take the keyboard"
    focus=$(xdotool getwindowfocus 2>/dev/null || true)
    [ "$focus" = "$1" ] && return
    pause
  done
  fail "$2 did not take the keyboard"
}

# Keys as the keyboard sends them, to whichever window has it.
key() {
  alive "pressing $*"
  xdotool key "$@"
}

# A left click at the middle of a control given in catalogue twips (left top width height),
# through the pointer, relative to the window's client area.
click() {
  local id=$1 x=$(((${2} + ${4} / 2) / 15)) y=$(((${3} + ${5} / 2) / 15))
  alive "clicking"
  xdotool mousemove --window "$id" "$x" "$y" click 1
}

# A message box has the caption of the program's name. Return confirms it once it has the
# keyboard, as it has by itself without a window manager. With a name, a screenshot first.
box_caption='^ZORVEN$'
confirm_box() {
  local id
  wait_window "$box_caption"
  id=$win
  wait_focus "$id" "the message box"
  if [ $# -gt 0 ]; then shot "$1"; fi
  key Return
  for _ in $(seq "$tries"); do
    alive "confirming a message box"
    visible "$box_caption" | grep -qx "$id" || return 0
    pause
  done
  fail "the message box did not close on Return"
}

# The three move reports of a turn with the default seats (the person, then two computer
# players), each confirmed; with a name, a screenshot of each as NAME-you, NAME-com2, NAME-com3.
confirm_default_turn() {
  local who
  for who in you com2 com3; do
    if [ $# -gt 0 ]; then confirm_box "$1-$who"; else confirm_box; fi
  done
}

# The program ends by itself, on the button named, with status 0.
expect_end() {
  local status=0
  for _ in $(seq "$tries"); do
    kill -0 "$pid" 2>/dev/null || break
    pause
  done
  if kill -0 "$pid" 2>/dev/null; then fail "the program did not end on $1"; fi
  finished=1
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# The caption patterns, read by the scripts that source this file.
# shellcheck disable=SC2034
{
title='^ZORVEN for WINDOWS$'
settings='ゲーム設定$'
game='^ZORVEN for WINDOWS 0\.59P$'
graph='グラフ$'
result='結果発表'
replay='^リプレイ確認$'
}
