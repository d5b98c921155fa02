#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Brennick.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh
exec build/brennick "$@"
