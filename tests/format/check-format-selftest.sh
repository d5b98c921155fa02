#!/usr/bin/env bash
# scripts/check-format.sh on a small repository of its own, with the project's
# .clang-format: it passes with no change, over a file that keeps its old
# layout beside a well-formatted change, and over a moved file; it fails on a
# changed line out of format, and on one not yet committed.
# usage: check-format-selftest.sh SOURCE_DIR
set -euo pipefail
src=$1
command -v clang-format-diff >/dev/null || { echo "clang-format-diff is missing"; exit 77; }
repo=$(mktemp -d "${TMPDIR:-/tmp}/brennick-format-XXXXXX")
trap 'rm -rf "$repo"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cd "$repo"
git init -q -b main .
git config user.email selftest@brennick.invalid
git config user.name selftest
mkdir scripts
cp "$src/scripts/check-format.sh" scripts/
cp "$src/.clang-format" .
# An old layout of its own (a wrapped call that would fit), left as it is.
printf 'int Add(int a, int b) {\n    return a +\n           b;\n}\n' >old.cpp
printf 'int Twice(int a) { return a * 2; }\n' >moved.cpp
git add -A && git commit -qm base

scripts/check-format.sh >/dev/null || fail "a clean main"
git checkout -qb topic
printf 'int Three() { return 3; }\n' >>old.cpp
mkdir sub && git mv moved.cpp sub/moved.cpp
git commit -qam "formatted change and a move"
out=$(scripts/check-format.sh) || fail "a formatted change beside an old layout, a move: $out"

printf 'int  Four( ) {return 4;}\n' >>sub/moved.cpp
out=$(scripts/check-format.sh 2>&1) && fail "a change out of format, uncommitted, passed"
grep -q 'int  Four' <<<"$out" || fail "the line out of format is not shown: $out"
grep -q 'return a +' <<<"$out" && fail "an untouched line was checked: $out"
git commit -qam "out of format"
scripts/check-format.sh >/dev/null 2>&1 && fail "a committed change out of format passed"
echo "check-format selftest ok"
