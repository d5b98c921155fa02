#!/usr/bin/env bash
# Installs the build into a staging directory (DESTDIR) and checks the tree a
# desktop and a scheduler rely on, then runs the staged program through its link
# on the PATH. Arguments: build dir, prefix, libdir, bindir, datadir (absolute),
# version, icon sizes.
set -euo pipefail
build=$1 prefix=$2 libdir=$3 bindir=$4 datadir=$5 version=$6
shift 6
sizes=("$@")

stage=$(mktemp -d "${TMPDIR:-/tmp}/brennick-stage-XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" >/dev/null
private=$stage$libdir/brennick

# The private directory holds exactly the two programs, the library and the manual.
listing=$(cd "$private" && ls -A | LC_ALL=C sort | tr '\n' '|')
[ "$listing" = "Brennick Manual.txt|brennick|brennick-cli|libUnLha32.so|" ] || fail "private directory holds: $listing"
for p in brennick brennick-cli; do
  [ -x "$private/$p" ] && [ -f "$private/$p" ] || fail "$p not executable"
done

# The program that runs backups from a scheduler loads no Qt library (a server
# needs none installed); the window does, which shows that ldd sees them.
libs=$(ldd "$private/brennick-cli") || fail "ldd brennick-cli"
echo "ldd brennick-cli:"
sed 's/^/  /' <<<"$libs"
grep -qi 'libQt' <<<"$libs" && fail "brennick-cli loads Qt: $(grep -i libQt <<<"$libs" | tr -s ' \t\n' ' ')"
# Captured first: grep -q ends early and ldd's broken pipe would fail the pipeline.
window_libs=$(ldd "$private/brennick") || fail "ldd brennick"
grep -q 'libQt6Widgets' <<<"$window_libs" || fail "ldd sees no Qt in brennick"
[ "$(stat -c %a "$private/Brennick Manual.txt")" = 644 ] || fail "manual mode"

# The links on the PATH are relative and lead to the programs.
for p in brennick brennick-cli; do
  link=$stage$bindir/$p
  [ -L "$link" ] || fail "$link is not a symbolic link"
  case $(readlink "$link") in /*) fail "link is absolute: $(readlink "$link")" ;; esac
  [ "$(readlink -f "$link")" = "$(readlink -f "$private/$p")" ] || fail "link leads to $(readlink -f "$link")"
done

for f in applications/brennick.desktop mime/packages/brennick.xml metainfo/brennick.metainfo.xml \
         man/man1/brennick.1.gz doc/brennick/changelog.gz doc/brennick/copyright; do
  [ -f "$stage$datadir/$f" ] || fail "missing $datadir/$f"
done

# Each icon is a PNG of its directory's size: the IHDR width and height.
for size in "${sizes[@]}"; do
  png=$stage$datadir/icons/hicolor/${size}x${size}/apps/brennick.png
  [ -f "$png" ] || fail "missing icon $size"
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon $size is not a PNG"
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "icon $size is $dims"
done

# The MIME package compiles and maps *.Brennick, in any letter case, to its type.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$stage$datadir/mime" >/dev/null 2>&1 || fail "update-mime-database"
  grep -q '^50:application/x-brennick:\*\.brennick$' "$stage$datadir/mime/globs2" || fail "no glob for *.Brennick"
fi

# Started by the link from elsewhere, the program finds its library beside
# itself: a compressed backup needs it.
out=$("$link" --version) || fail "--version through the link"
[ "$out" = "Brennick $version" ] || fail "--version printed: $out"
work=$stage/work
mkdir -p "$work/src/sub" "$work/dst"
echo one >"$work/src/a.txt"
echo two >"$work/src/sub/b.txt"
printf '[BkupDir0001]\r\nBase_BkupFromDir=%s\r\nBase_BkupToDir=%s\r\nBase_BkupSubDir=1\r\nBase_SubDirDepth=0\r\nBase_MkDir=1\r\nBase_CmpFileTime=0\r\nFile_NoBkupExt=\r\nPress_PressBkup=1\r\nPress_PressFileName=backup\r\nPress_AutoFileName=0\r\nChecked=1\r\n' \
  "$work/src" "$work/dst" >"$work/list.Brennick"
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" "$link" --run-all "$work/list.Brennick" >/dev/null) ||
  fail "compressed backup through the link"
[ -s "$work/dst/backup.lzh" ] || fail "no archive written"
if command -v lhasa >/dev/null; then
  lhasa t "$work/dst/backup.lzh" >/dev/null || fail "lhasa rejects the archive"
fi
echo "install tree ok"
