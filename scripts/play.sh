#!/usr/bin/env bash
# Builds the game (optimized, in build/) and runs `brisvane play` with the given arguments.
# With no arguments the game opens in a window; the mouse button is the finger.
#
#   scripts/play.sh [play options...]     e.g. scripts/play.sh --data /tmp/bv
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"

# Presets are read from the current directory; the game itself runs from the caller's, so a
# relative --data DIR means what the caller meant.
(
  cd "$root"
  cmake --preset release
  cmake --build --preset release -j "$(nproc)" --target brisvane brisvane-window
)

# Where the game keeps its files: --data DIR, else $XDG_DATA_HOME/brisvane, else
# ~/.local/share/brisvane. Only reported here; the game itself resolves and creates it.
data_dir=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    --data) ((i + 1 < ${#args[@]})) && data_dir=${args[i + 1]} ;;
    --data=*) data_dir=${args[i]#--data=} ;;
  esac
done
if [[ -z $data_dir ]]; then
  # XDG: an unset, empty or relative XDG_DATA_HOME is ignored.
  if [[ ${XDG_DATA_HOME:-} == /* ]]; then
    data_dir=$XDG_DATA_HOME/brisvane
  elif [[ -n ${HOME:-} ]]; then
    data_dir=$HOME/.local/share/brisvane
  else
    data_dir="(none: HOME is not set; pass --data DIR)"
  fi
fi
[[ $data_dir == /* || $data_dir == "(none"* ]] || data_dir=$PWD/$data_dir
echo "Data directory: $data_dir"

exec "$root/build/brisvane" play "$@"
