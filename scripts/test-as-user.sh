#!/usr/bin/env bash
# Runs the suites that copy or archive real trees (ctest -L tree) the way a
# desktop session meets them: as an ordinary user, with a soft limit of 1024
# open files. Run as root (CI), it makes the user brennick-ci for this and
# hands it a scratch directory; otherwise it runs as whoever calls it.
#   scripts/test-as-user.sh [BUILD_DIR] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shift || true
user=brennick-ci

limit() {
  # A desktop session's default; never above the hard limit.
  local hard
  hard=$(ulimit -Hn)
  if [ "$hard" = unlimited ] || [ "$hard" -ge 1024 ]; then echo 1024; else echo "$hard"; fi
}

if [ "$(id -u)" -ne 0 ]; then
  ulimit -Sn "$(limit)"
  cd "$build" && exec ctest -L tree --output-on-failure -j"$(nproc)" "$@"
fi

id -u "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash --user-group "$user"
home=$(getent passwd "$user" | cut -d: -f6)

# The user must reach the build tree and the sources its tests read; a clone
# under a private directory (such as /root) gets the search bit on each
# directory above it for the length of the run, and its old mode back after.
restore=()
dir=$(realpath .)
while [ "$dir" != / ]; do
  if ! runuser -u "$user" -- test -x "$dir"; then
    restore+=("$(stat -c %a "$dir") $dir")
    chmod o+x "$dir"
  fi
  dir=$(dirname "$dir")
done
scratch=$(mktemp -d)
chown "$user:" "$scratch"
# CTest writes its logs under Testing/.
mkdir -p "$build/Testing"
testing_owner=$(stat -c %u:%g "$build/Testing")
chown -R "$user:" "$build/Testing"
cleanup() {
  chown -R "$testing_owner" "$build/Testing"
  rm -rf "$scratch"
  for entry in "${restore[@]}"; do chmod "${entry%% *}" "${entry#* }"; done
}
trap cleanup EXIT

echo "tree suites as $user (uid $(id -u "$user")), soft limit of open files $(limit)"
runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$scratch" LANG=C.UTF-8 \
  bash -c 'ulimit -Sn "$1"; shift; cd "$1"; shift; exec ctest -L tree --output-on-failure -j"$(nproc)" "$@"' \
  _ "$(limit)" "$build" "$@"
