#!/usr/bin/env bash
# Fails when a C++ line changed since the branch left main is not formatted as
# .clang-format says; lines nobody touched are left as they are. Compares the
# working tree with the merge base of HEAD and BASE (default: main, else
# origin/main), so a clean clone of main checks nothing and passes. A moved
# file counts only for the lines changed in it.
# usage: check-format.sh [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in clang-format clang-format-diff; do
  command -v "$tool" >/dev/null || { echo "check-format: $tool is missing (scripts/setup-deps.sh)" >&2; exit 1; }
done

base=${1:-}
if [ -z "$base" ]; then
  for ref in main origin/main; do
    if git rev-parse --verify -q "$ref^{commit}" >/dev/null; then base=$ref; break; fi
  done
fi
if [ -z "$base" ]; then
  # A clone without main (one branch fetched): the uncommitted changes only.
  echo "check-format: no main to compare with; checking the changes since HEAD"
  base=HEAD
fi
since=$(git merge-base HEAD "$base") || { echo "check-format: $base shares no history with HEAD" >&2; exit 1; }

changes=$(git diff -U0 -M --no-color --no-ext-diff "$since" -- '*.cpp' '*.h')
out=$(clang-format-diff -p1 -sort-includes -binary "$(command -v clang-format)" <<<"$changes")
if [ -n "$out" ]; then
  echo "$out"
  echo "check-format: the changed lines above differ from .clang-format; to apply:" \
       "git diff -U0 -M $(git rev-parse --short "$since") | clang-format-diff -p1 -i -sort-includes" >&2
  exit 1
fi
echo "check-format: the lines changed since $(git rev-parse --short "$since") keep to .clang-format"
