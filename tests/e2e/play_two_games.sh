#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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

# shellcheck source-path=SCRIPTDIR source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_session "$@"

start_program "$exe"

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
      confirm_default_turn "game$n-turn$turn"
    else
      confirm_default_turn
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

expect_end やめちゃう
echo "e2e: two games played; shots in $shots"
