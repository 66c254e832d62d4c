#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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

# shellcheck source-path=SCRIPTDIR source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_session "$@"

pointer=$(xdotool getmouselocation --shell | grep -E '^[XY]=')

QT_QPA_PLATFORM=xcb start_program "$exe"

# Every key goes where the keyboard is, so a window is awaited until it has the keyboard: a key
# sent before would be lost.
wait_keyboard() {
  wait_window "$1"
  wait_focus "$win" "window '$1'"
}

wait_keyboard "$title"
shot title
key Tab Return # from "このﾊﾞｰｼﾞｮﾝの制限" to "ゲームへ"

wait_keyboard "$settings"
wait_no_window "$title"
shot settings
key Return # "確定してｹﾞｰﾑへ" has the focus

# The default game: three seats (a person, then two computer players), ten turns; each key
# plays the person's card, then both computers move, every move reported in a box of its own.
wait_keyboard "$game"
wait_no_window "$settings"
shot game-start
for turn in $(seq 10); do
  card=$(((turn - 1) % 8 + 1))
  if [ $((turn % 2)) -eq 1 ]; then pressed=$card; else pressed=KP_$card; fi
  key "$pressed"
  if [ "$turn" -le 2 ] || [ "$turn" -eq 10 ]; then
    confirm_default_turn "turn$turn-key-$pressed"
  else
    confirm_default_turn
  fi
  if [ "$turn" -eq 1 ]; then
    [ -n "$(visible "$graph")" ] || fail "no progress graph after the first move"
  fi
  if [ "$turn" -lt 10 ]; then wait_keyboard "$game"; fi
done

wait_keyboard "$result"
shot result
key Return # "ゲーム終了"
wait_keyboard "$replay"
shot replay
key Tab Return # from "しちゃう" to "やめちゃう"

expect_end やめちゃう
now=$(xdotool getmouselocation --shell | grep -E '^[XY]=')
[ "$now" = "$pointer" ] || fail "the pointer moved: from $pointer to $now"
echo "e2e: a whole game played by keys; shots in $shots"
