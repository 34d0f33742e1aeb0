#!/usr/bin/env bash
# Checks the Debian 12 packages Brisvane builds, tests and runs with.
# All present: prints nothing and exits 0 (one dpkg-query call, well under a second).
# Some missing: as root, installs them; otherwise prints the sudo line and exits 1.
# Never reads stdin, so it is safe in CI and in scripts.
set -euo pipefail

packages=(
  # build tools
  cmake ninja-build g++ pkg-config
  # libraries
  libbullet-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libepoxy-dev libstb-dev fonts-dejavu-core libopenal-dev
  # window tests without a display
  xvfb xauth
  # fuzzing
  clang libclang-rt-14-dev
)

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps.sh: dpkg-query not found; this project expects Debian 12. Install these packages by hand:" >&2
  echo "  ${packages[*]}" >&2
  exit 1
fi

# Prints the packages of "$@" that are not installed.
missing_of() {
  local -A installed=()
  local name status
  # One line per known package (and per architecture); unknown ones only write to stderr.
  while read -r name status; do
    # Status-Abbrev is three letters: wanted, current, error. Current 'i' means installed.
    [[ ${status:1:1} == i ]] && installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null </dev/null || true)
  local p
  for p in "$@"; do
    [[ -n ${installed[$p]:-} ]] || echo "$p"
  done
}

mapfile -t missing < <(missing_of "${packages[@]}")
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "deps.sh: missing packages: ${missing[*]}" >&2
if [[ $(id -u) -ne 0 ]]; then
  echo "deps.sh: not root; install them with:" >&2
  echo "sudo apt-get install -y ${missing[*]}"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update </dev/null
apt-get install -y "${missing[@]}" </dev/null

mapfile -t still < <(missing_of "${missing[@]}")
if ((${#still[@]} != 0)); then
  echo "deps.sh: still missing after apt-get install: ${still[*]}" >&2
  exit 1
fi
echo "deps.sh: installed ${missing[*]}" >&2
