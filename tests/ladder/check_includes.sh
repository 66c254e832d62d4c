#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The include rules of docs/ARCHITECTURE.md, checked on every C++ file of the ladder: app ->
# windows -> engine -> chardata -> state, with platform beside them at the bottom. A folder
# includes only the folders the rules below give it; a window unit includes only its own header,
# the window conventions (forms.h) and the toolkit facade (platform/ui/ui.h). A header in angle
# brackets is either the standard library's or a library's of the table `libraries` below, and is
# included only where that table allows it; any other header fails. Prints every include that
# breaks a rule and fails.
#
# usage: check_includes.sh SOURCE_DIR     check the tree
#        check_includes.sh --self-test    check that a tree with broken rules is caught
set -uo pipefail

# Folders (or single headers) each folder may include, besides the standard library.
declare -A may_include=(
  [app]="windows"
  [windows]="engine chardata state platform platform/ui/ui.h"
  [engine]="engine chardata state platform"
  [chardata]="chardata state platform"
  [state]="state"
  [platform]="platform"
  [platform/ui]="platform/ui platform"
  [platform/sound]="platform/sound platform"
)
# What single files may include on top of their folder's rules. A window unit's own header and
# forms.h are added below for every window unit.
declare -A file_may_include=(
  # The program's start installs the real services and the sound player.
  [windows/program.cpp]="platform/ui/services.h platform/sound/player.h"
  # The table of every window makes each of them.
  [windows/forms.cpp]="windows"
  # The editor copies a wave only up to the size the player plays.
  [windows/editor.cpp]="platform/sound/wave.h"
  # The turn loop has the graph drawn after every move.
  [windows/game_main.cpp]="windows/graph.h"
)

# The C++ standard library and the C library headers it carries: every folder.
std_headers=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
  charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype deque exception execution expected filesystem format
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
  iterator latch limits list locale map memory memory_resource mutex new numbers numeric
  optional ostream queue random ranges ratio regex scoped_allocator semaphore set
  shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version "
std_headers=" ${std_headers//$'\n'/ } "

# Every other library: a pattern of its headers (bash extended glob), then the folders or files
# that may include them. The first pattern that matches a header decides. docs/ARCHITECTURE.md
# has the same table.
libraries=(
  "Qt Multimedia|QAudio*|QMedia*|QSound*|QtMultimedia*|=platform/sound/module.cpp"
  "Qt|Q*|Qt*|=platform/ui platform/sound/player.cpp platform/sound/module.cpp app/main.cpp"
  "ICU|unicode/*|=platform platform/ui"
  "fontconfig|fontconfig/*|=platform/ui/fonts.cpp"
  "libsndfile|sndfile.h|=platform/sound/wave.cpp"
  "POSIX and Linux|sys/*|unistd.h|fcntl.h|dirent.h|pwd.h|grp.h|dlfcn.h|poll.h|signal.h|sched.h|pthread.h|linux/*|=platform platform/ui platform/sound"
  "x86 vector instructions|emmintrin.h|immintrin.h|cpuid.h|=engine platform"
)

# The library of a header in angle brackets, and where it may be included; false for a header of
# no known library.
library_of() {
  local inc=$1 entry name rest pattern
  shopt -s extglob
  for entry in "${libraries[@]}"; do
    name=${entry%%|*}
    rest=${entry#*|}
    while [[ $rest != =* ]]; do
      pattern=${rest%%|*}
      rest=${rest#*|}
      # shellcheck disable=SC2053 # the pattern is a glob on purpose
      if [[ $inc == $pattern ]]; then
        lib_name=$name
        lib_where=${entry##*|=}
        return 0
      fi
    done
  done
  return 1
}

check_tree() {
  local root=$1 bad=0 file folder unit line n inc allowed ok entry lib_name lib_where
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
      elif [[ $std_headers == *" $inc "* ]]; then
        :
      elif library_of "$inc"; then
        ok=0
        for entry in $lib_where; do
          if [ "$file" = "$entry" ] || [ "$folder" = "$entry" ]; then
            ok=1
            break
          fi
        done
        if [ $ok -eq 0 ]; then
          echo "$file:$n: includes <$inc>: $lib_name is included only in: $lib_where"
          bad=$((bad + 1))
        fi
      else
        echo "$file:$n: includes <$inc>: a header of no library in the table (tests/ladder/check_includes.sh)"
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
  mkdir -p "$tree"/{app,windows,engine,chardata,state,platform/ui,platform/sound}
  printf '#include "windows/program.h"\n#include <QApplication>\n' >"$tree/app/main.cpp"
  printf '#include "windows/title.h"\n#include "windows/forms.h"\n#include "engine/new_game.h"\n' \
    >"$tree/windows/title.cpp"
  printf '#include "platform/ui/ui.h"\n' >"$tree/windows/title.h"
  printf '#include "chardata/sound.h"\n#include "state/game_state.h"\n#include <string>\n' \
    >"$tree/engine/turns.cpp"
  printf '#include <QString>\n#include <unicode/ucnv.h>\n' >"$tree/platform/ui/ui.cpp"
  printf '#include <array>\n' >"$tree/state/game_state.h"
  printf '#include <fontconfig/fontconfig.h>\n#include <QFont>\n' >"$tree/platform/ui/fonts.cpp"
  printf '#include <QAudioSink>\n#include <dlfcn.h>\n' >"$tree/platform/sound/module.cpp"
  printf '#include <sndfile.h>\n#include <sys/stat.h>\n' >"$tree/platform/sound/wave.cpp"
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
    'platform/paths.cpp|#include "platform/ui/ui.h"|"platform/ui/ui.h"'
    'platform/cp932.cpp|#include <QByteArray>|<QByteArray>'
    'windows/title.cpp|#include "platform/ui/fonts.h"|"platform/ui/fonts.h"'
    'windows/title.cpp|#include "windows/score.h"|"windows/score.h"'
    'windows/title.cpp|  #  include <QWidget>|<QWidget>'
    'engine/turns.cpp|#include <unicode/ucnv.h>|<unicode/ucnv.h>'
    'app/main.cpp|#include "engine/turns.h"|"engine/turns.h"'
    'platform/ui/ui.cpp|#include "windows/forms.h"|"windows/forms.h"'
    'engine/turns.cpp|#include <fontconfig/fontconfig.h>|<fontconfig/fontconfig.h>'
    'platform/ui/ui.cpp|#include <QAudioSink>|<QAudioSink>'
    'platform/ui/ui.cpp|#include <sndfile.h>|<sndfile.h>'
    'platform/sound/wave.cpp|#include <QByteArray>|<QByteArray>'
    'platform/sound/wave.cpp|#include "platform/ui/ui.h"|"platform/ui/ui.h"'
    'platform/ui/ui.cpp|#include "platform/sound/player.h"|"platform/sound/player.h"'
    'windows/title.cpp|#include "platform/sound/player.h"|"platform/sound/player.h"'
    'windows/title.cpp|#include <unistd.h>|<unistd.h>'
    'chardata/sound.cpp|#include <pulse/simple.h>|<pulse/simple.h>'
    'platform/paths.cpp|#include <boost/regex.hpp>|<boost/regex.hpp>'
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
