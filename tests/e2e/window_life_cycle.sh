#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The windows of a game over its life, on the real program under X with real clicks and keys:
# a game of two persons on the two-turn test course with a stop dialog opened and left open.
# In the middle of the first turn (seat 1 has played, seat 2 is to move) the main game window is
# closed as a window manager's close button does (a WM_DELETE_WINDOW client message) and asked
# back with the stop dialog's "ゲームに戻っちゃう": the score window must then show the very
# standing it showed before, read off the screen pixel for pixel, and the game window the same
# status and hand. The same after the last turn, with the result window left as it was. Then
# "しちゃう": the title comes with the progress graph, the old stop dialog and the result, drawn
# as it was; the settings screen likewise. There the stop dialog's "ゲームに戻っちゃう" creates no
# game window and the result's OK only closes the result. The next game starts from the settings
# window, closes the old stop dialog, and is ended from its own. Screenshots of every step go to
# the shots directory.
#
# usage: window_life_cycle.sh <zorven executable> <wm_close executable> <shots directory>
set -euo pipefail

exe=$1
wm_close=$2
shots=$3

# shellcheck source-path=SCRIPTDIR source=x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
begin_session "$@"
require_tools convert cmp
mkdir -p "$shots/grabs"

# The close request must come through the X server, whatever platform the caller chose.
QT_QPA_PLATFORM=xcb start_program "$exe"

# The same after raising the window above the others, as a click on its visible part would.
raise_click() {
  xdotool windowraise "$1"
  sleep 0.2
  click "$@"
}

# Selects all that a text box (or a combo box's field) holds and types ASCII text over it.
type_over() {
  local id=$1
  shift 1
  click "$id" "$1" "$2" "$3" "$4"
  xdotool key ctrl+a
  xdotool type --delay 40 "$5"
}

# No window whose caption matches the pattern comes within a second.
no_window() {
  for _ in $(seq 10); do
    alive "watching for '$1'"
    [ -z "$(visible "$1")" ] || fail "$2"
    pause
  done
}

# No message box comes within a second.
no_box() {
  for _ in $(seq 10); do
    alive "watching for a message box"
    [ -z "$(visible "$box_caption")" ] || fail "a message box came: $1"
    pause
  done
}

# The pixels of a window's client area (or of a part of it: WxH+X+Y), raised to the top first so
# that no other window covers it, as raw RGB in grabs/NAME.rgb.
grab() {
  local id=$1 name=$2 part=${3:-}
  xdotool windowraise "$id"
  # A loaded machine may still be painting the window: the grab counts once two in a row,
  # a quarter of a second apart, show the same picture.
  rm -f "$shots/grabs/$name.rgb"
  for _ in $(seq 40); do
    sleep 0.25
    import -window "$id" "$shots/grabs/$name.png"
    if [ -n "$part" ]; then
      convert "$shots/grabs/$name.png" -crop "$part" +repage -depth 8 "rgb:$shots/grabs/$name.new"
    else
      convert "$shots/grabs/$name.png" -depth 8 "rgb:$shots/grabs/$name.new"
    fi
    if [ -f "$shots/grabs/$name.rgb" ] && cmp -s "$shots/grabs/$name.new" "$shots/grabs/$name.rgb"; then
      rm -f "$shots/grabs/$name.new"
      return
    fi
    mv "$shots/grabs/$name.new" "$shots/grabs/$name.rgb"
  done
  fail "the window of '$name' never stopped changing"
}

same() {
  cmp -s "$shots/grabs/$1.rgb" "$shots/grabs/$2.rgb"
}

# Closes a window as a window manager's close button does, and waits until it is gone.
frame_close() {
  local id=$1 pattern=$2
  alive "closing '$pattern'"
  "$wm_close" "$id" || fail "could not ask '$pattern' to close"
  wait_no_window "$pattern"
}

interim='途中経過'
stop='^ゲーム終了の確認$'

# The game window's status line with the eight cards and its instruction line, in client pixels:
# what it shows of the game, without the buttons (whose focus frame moves).
status_part='300x36+14+6'
cards_part='508x76+14+46'
message_part='276x20+198+126'

# ---- the first game: two persons on the test course ------------------------------------------

wait_window "$title"
click "$win" 4560 2160 2775 615 # "ゲームへ"
wait_window "$settings"
settings_id=$win
wait_no_window "$title"
click "$settings_id" 5880 1200 2895 390 # the course list's field
xdotool key Down                         # the test course, two turns
type_over "$settings_id" 4320 120 735 405 2 # two players
type_over "$settings_id" 480 2040 1215 390 MAN # seat 2 a person
shot settings-two-persons
click "$settings_id" 5880 3240 3495 615 # "確定してｹﾞｰﾑへ"

wait_window "$game"
game_id=$win
wait_no_window "$settings"
shot game-start

# The standing before any move, to show that the score window does tell moves apart.
click "$game_id" 6000 120 1575 375 # "得点表示"
wait_window "$interim"
grab "$win" score-before-move
click "$win" 3120 3360 2055 495 # "ＯＫ"
wait_no_window "$interim"

# A stop dialog, opened and left open behind the game.
click "$game_id" 240 1920 1575 270 # "ゲーム中断"
wait_window "$stop"
stop_id=$win
shot stop-dialog
raise_click "$stop_id" 3240 360 2535 615 # "ゲームに戻っちゃう"

# Seat 1 plays its highest card; seat 2, a person, is to move and no further box comes.
click "$game_id" 5400 1320 1575 375 # card 8
confirm_box turn1-seat1
no_box "seat 2 is a person"
click "$game_id" 6000 120 1575 375 # "得点表示"
wait_window "$interim"
grab "$win" score-mid-turn
shot score-mid-turn
same score-before-move score-mid-turn && fail "the score window did not show seat 1's move"
click "$win" 3120 3360 2055 495 # "ＯＫ"
wait_no_window "$interim"
grab "$game_id" status-mid-turn "$status_part"
grab "$game_id" cards-mid-turn "$cards_part"

# Closed with its frame in the middle of the turn, and back through the stop dialog.
frame_close "$game_id" "$game"
shot game-closed-mid-turn
raise_click "$stop_id" 3240 360 2535 615 # "ゲームに戻っちゃう"
wait_window "$game"
game_id=$win
shot game-back-mid-turn
grab "$game_id" status-back "$status_part"
grab "$game_id" cards-back "$cards_part"
same status-mid-turn status-back || fail "the status line changed over the close and return"
same cards-mid-turn cards-back || fail "the hand changed over the close and return"
click "$game_id" 6000 120 1575 375 # "得点表示"
wait_window "$interim"
grab "$win" score-back
same score-mid-turn score-back || fail "seat 1's move was lost over the close and return"
click "$win" 3120 3360 2055 495 # "ＯＫ"
wait_no_window "$interim"

# Seat 2's move ends turn 1; turn 2 ends the game.
click "$game_id" 360 840 1575 375 # card 1
confirm_box turn1-seat2
click "$game_id" 360 840 1575 375
confirm_box
click "$game_id" 360 840 1575 375
confirm_box turn2-seat2
wait_window "$result"
result_id=$win
shot result
grab "$result_id" result-at-end
grab "$game_id" status-at-end "$status_part"
grab "$game_id" cards-at-end "$cards_part"
grab "$game_id" message-at-end "$message_part"

# Closed with its frame after the last turn, and back through the stop dialog opened during the
# game (its way back is still open).
frame_close "$game_id" "$game"
raise_click "$stop_id" 3240 360 2535 615 # "ゲームに戻っちゃう"
wait_window "$game"
game_id=$win
shot game-back-at-end
grab "$game_id" status-end-back "$status_part"
grab "$game_id" cards-end-back "$cards_part"
grab "$game_id" message-end-back "$message_part"
same status-at-end status-end-back || fail "the last status changed over the close and return"
same cards-at-end cards-end-back || fail "the last hand changed over the close and return"
same message-at-end message-end-back || fail "the end of the game is not shown after the return"
click "$game_id" 360 840 1575 375 # a card: the game is over
no_box "a card was played after the last turn"
grab "$result_id" result-back
same result-at-end result-back || fail "the result changed over the close and return"

# ---- play again with the result and the stop dialog still open ------------------------------

click "$result_id" 3120 3360 2055 495 # "ゲーム終了"
wait_window "$replay"
shot replay
click "$win" 120 600 2295 375 # "しちゃう"
wait_window "$title"
title_id=$win
for gone in "$replay" "$game"; do wait_no_window "$gone"; done
shot title-again
old_windows=$(printf '%s\n' "ZORVEN WIN 0.55 / グラフ" "ゲーム終了の確認" \
  "☆☆☆☆☆☆☆☆☆☆☆☆ 結果発表 ☆☆☆☆☆☆☆☆☆☆☆☆")
expected=$(printf '%s\n' "$old_windows" "ZORVEN for WINDOWS" | sort)
[ "$(captions)" = "$expected" ] || fail "windows beside the title: $(captions | tr '\n' '|')"
grab "$result_id" result-on-title
same result-at-end result-on-title || fail "the result changed on the title screen"

# Between games the old stop dialog's way back leads nowhere.
raise_click "$stop_id" 3240 360 2535 615 # "ゲームに戻っちゃう"
no_window "$game" "the old stop dialog created a game window from the title"
[ "$(captions)" = "$expected" ] || fail "windows after the stop dialog's return: $(captions | tr '\n' '|')"

raise_click "$title_id" 4560 2160 2775 615 # "ゲームへ"
wait_window "$settings"
settings_id=$win
wait_no_window "$title"
expected=$(printf '%s\n' "$old_windows" "「ZORVEN for WINDOWS」 ゲーム設定" | sort)
[ "$(captions)" = "$expected" ] || fail "windows beside the settings: $(captions | tr '\n' '|')"
shot settings-again
grab "$result_id" result-on-settings
same result-at-end result-on-settings || fail "the result changed on the settings screen"

# There the stop dialog's way back does nothing either, and the result's OK only closes it.
raise_click "$stop_id" 3240 360 2535 615 # "ゲームに戻っちゃう"
no_window "$game" "the old stop dialog created a game window from the settings"
raise_click "$result_id" 3120 3360 2055 495 # "ゲーム終了"
wait_no_window "$result"
no_window "$game|$replay" "the old result's OK opened a game or the play-again question"
expected=$(printf '%s\n' "ZORVEN WIN 0.55 / グラフ" "ゲーム終了の確認" \
  "「ZORVEN for WINDOWS」 ゲーム設定" | sort)
[ "$(captions)" = "$expected" ] || fail "windows after the result's OK: $(captions | tr '\n' '|')"
shot settings-result-closed

# The next game comes from the settings window alone, closes the old stop dialog, and ends from
# its own stop dialog.
raise_click "$settings_id" 5880 3240 3495 615 # "確定してｹﾞｰﾑへ"
wait_window "$game"
game_id=$win
wait_no_window "$stop"
expected=$(printf '%s\n' "ZORVEN WIN 0.55 / グラフ" "ZORVEN for WINDOWS 0.59P" | sort)
[ "$(captions)" = "$expected" ] || fail "windows beside the next game: $(captions | tr '\n' '|')"
shot game2-start
click "$game_id" 240 1920 1575 270 # "ゲーム中断"
wait_window "$stop"
click "$win" 600 360 2535 615 # "終わっちゃう"

expect_end 終わっちゃう
echo "e2e: window life cycle played; shots in $shots"
