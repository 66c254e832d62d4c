#!/usr/bin/env bash
# The include rules of docs/ARCHITECTURE.md, checked on every C++ file of the ladder: app ->
# windows -> engine -> chardata -> state, with platform beside them at the bottom. A folder
# includes only the folders the rules below give it; a window unit includes only its own header,
# the window conventions (forms.h) and the toolkit facade (platform/qt/ui.h); Qt is included only
# in platform/qt and app/main.cpp, ICU only in platform. Prints every include that breaks a rule
# and fails.
#
# usage: check_includes.sh SOURCE_DIR     check the tree
#        check_includes.sh --self-test    check that a tree with broken rules is caught
set -uo pipefail

# Folders (or single headers) each folder may include, besides the standard library.
declare -A may_include=(
  [app]="windows"
  [windows]="engine chardata state platform platform/qt/ui.h"
  [engine]="engine chardata state platform"
  [chardata]="chardata state platform"
  [state]="state"
  [platform]="platform"
  [platform/qt]="platform/qt platform"
)
# What single files may include on top of their folder's rules. A window unit's own header and
# forms.h are added below for every window unit.
declare -A file_may_include=(
  # The program's start installs the real services and the sound player.
  [windows/program.cpp]="platform/qt/services.h platform/qt/sound_player.h"
  # The table of every window makes each of them.
  [windows/forms.cpp]="windows"
  # The turn loop has the graph drawn after every move.
  [windows/game_main.cpp]="windows/graph.h"
)

check_tree() {
  local root=$1 bad=0 file folder unit line n inc allowed ok entry
  while IFS= read -r -d '' file; do
    file=${file#"$root"/}
    folder=${file%/*}
    [ "$folder" = "$file" ] && continue
    allowed="${may_include[$folder]-} ${file_may_include[$file]-}"
    if [ "$folder" = windows ]; then
      unit=${file##*/}
      unit=${unit%.*}
      allowed+=" windows/$unit.h windows/forms.h"
    fi
    n=0
    while IFS= read -r line; do
      n=$((n + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
      inc=${BASH_REMATCH[2]}
      if [ "${BASH_REMATCH[1]}" = '"' ]; then
        ok=0
        for entry in $allowed; do
          if [ "$inc" = "$entry" ] || { [ "${inc%/*}" = "$entry" ] && [ "${inc%/*}" != "$inc" ]; }; then
            ok=1
            break
          fi
        done
        if [ $ok -eq 0 ]; then
          echo "$file:$n: includes \"$inc\": $folder/ may include only: ${allowed# }"
          bad=$((bad + 1))
        fi
      elif [[ $inc =~ ^(Q|Qt) ]] && [ "$folder" != platform/qt ] && [ "$file" != app/main.cpp ]; then
        echo "$file:$n: includes <$inc>: only platform/qt and app/main.cpp include Qt"
        bad=$((bad + 1))
      elif [[ $inc == unicode/* ]] && [ "$folder" != platform ] && [ "$folder" != platform/qt ]; then
        echo "$file:$n: includes <$inc>: only platform includes ICU"
        bad=$((bad + 1))
      elif [ "$folder" = state ] && ! [[ $inc =~ ^[a-z_]+$ ]]; then
        echo "$file:$n: includes <$inc>: state/ includes the standard library alone"
        bad=$((bad + 1))
      fi
    done <"$root/$file"
  done < <(cd "$root" && find app windows engine chardata state platform \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sed -z "s|^|$root/|" | sort -z)
  return $((bad > 0))
}

if [ "${1-}" = --self-test ]; then
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree"/{app,windows,engine,chardata,state,platform/qt}
  printf '#include "windows/program.h"\n#include <QApplication>\n' >"$tree/app/main.cpp"
  printf '#include "windows/title.h"\n#include "windows/forms.h"\n#include "engine/new_game.h"\n' \
    >"$tree/windows/title.cpp"
  printf '#include "platform/qt/ui.h"\n' >"$tree/windows/title.h"
  printf '#include "chardata/sound.h"\n#include "state/game_state.h"\n#include <string>\n' \
    >"$tree/engine/turns.cpp"
  printf '#include <QString>\n#include <unicode/ucnv.h>\n' >"$tree/platform/qt/ui.cpp"
  printf '#include <array>\n' >"$tree/state/game_state.h"
  if ! out=$(check_tree "$tree"); then
    echo "self-test: a tree that keeps the rules was refused:"
    echo "$out"
    exit 1
  fi
  # Each broken rule, and the words that must name it.
  broken=(
    'engine/cards.cpp|#include "windows/forms.h"|"windows/forms.h"'
    'chardata/sound.cpp|#include "engine/turns.h"|"engine/turns.h"'
    'state/game_state.h|#include "platform/random.h"|"platform/random.h"'
    'state/game_state.h|#include <QString>|<QString>'
    'platform/paths.cpp|#include "chardata/sound.h"|"chardata/sound.h"'
    'platform/paths.cpp|#include "platform/qt/ui.h"|"platform/qt/ui.h"'
    'platform/cp932.cpp|#include <QByteArray>|<QByteArray>'
    'windows/title.cpp|#include "platform/qt/fonts.h"|"platform/qt/fonts.h"'
    'windows/title.cpp|#include "windows/score.h"|"windows/score.h"'
    'windows/title.cpp|  #  include <QWidget>|<QWidget>'
    'engine/turns.cpp|#include <unicode/ucnv.h>|<unicode/ucnv.h>'
    'app/main.cpp|#include "engine/turns.h"|"engine/turns.h"'
    'platform/qt/ui.cpp|#include "windows/forms.h"|"windows/forms.h"'
  )
  failures=0
  for b in "${broken[@]}"; do
    IFS='|' read -r file line shown <<<"$b"
    cp "$tree/$file" "$tree/$file.keep" 2>/dev/null || : >"$tree/$file.keep"
    printf '%s\n' "$line" >>"$tree/$file"
    if out=$(check_tree "$tree"); then
      echo "self-test: not caught: $file: $line"
      failures=$((failures + 1))
    elif ! grep -qF "$file:" <<<"$out" || ! grep -qF "$shown" <<<"$out"; then
      echo "self-test: $file: $line reported as: $out"
      failures=$((failures + 1))
    fi
    mv "$tree/$file.keep" "$tree/$file"
    [ -s "$tree/$file" ] || rm -f "$tree/$file"
  done
  [ $failures -eq 0 ] && echo "self-test: every broken rule caught"
  exit $((failures > 0))
fi

root=$(cd "${1:?usage: check_includes.sh SOURCE_DIR | --self-test}" && pwd)
if check_tree "$root"; then
  echo "include rules: kept"
else
  echo "include rules: broken (see docs/ARCHITECTURE.md, \"The ladder\")"
  exit 1
fi
