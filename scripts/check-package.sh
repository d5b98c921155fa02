#!/usr/bin/env bash
# Checks a built Debian package: computed library dependencies, the installed
# layout, and that the unpacked program runs through its link and loads its
# archiver beside itself.
set -euo pipefail
deb=$1
fail() { echo "check-package: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
contents=$(dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }')
for path in "./usr/bin/brennick -> ../lib/$multiarch/brennick/brennick" \
            "./usr/lib/$multiarch/brennick/brennick" \
            "./usr/bin/brennick-cli -> ../lib/$multiarch/brennick/brennick-cli" \
            "./usr/lib/$multiarch/brennick/brennick-cli" \
            "./usr/lib/$multiarch/brennick/libUnLha32.so" \
            "./usr/lib/$multiarch/brennick/Brennick Manual.txt" \
            ./usr/share/applications/brennick.desktop \
            ./usr/share/mime/packages/brennick.xml \
            ./usr/share/metainfo/brennick.metainfo.xml \
            ./usr/share/icons/hicolor/256x256/apps/brennick.png \
            ./usr/share/man/man1/brennick.1.gz \
            ./usr/share/doc/brennick/changelog.gz \
            ./usr/share/doc/brennick/copyright; do
  grep -qxF "$path" <<<"$contents" || fail "package lacks $path"
done

# What a Debian maintainer runs: no error or warning of lintian's.
lintian --fail-on error,warning "$deb" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
version=$(dpkg-deb -f "$deb" Version)

# The metainfo validates strictly. appstreamcli's one remark left is that the
# component id is no reverse domain name: the id is kept, as the desktop entry's.
metainfo=$unpacked/usr/share/metainfo/brennick.metainfo.xml
appstream-util validate --nonet "$metainfo" >/dev/null || fail "appstream-util validate: $(appstream-util validate --nonet "$metainfo")"
remarks=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1 | grep -E '^[EWI]: ' | grep -v 'cid-desktopapp-is-not-rdns' || true)
[ -z "$remarks" ] || fail "appstreamcli validate: $remarks"
# The manual page formats without a warning and names every switch.
page=$(MANWIDTH=80 man --warnings -l "$unpacked/usr/share/man/man1/brennick.1.gz" 2>&1) || fail "man brennick"
for word in --run-all --run-checked --dry-run --verify --quiet --version --help "EXIT STATUS" FILES; do
  grep -q -- "$word" <<<"$page" || fail "the manual page lacks $word"
done
grep -q 'warning' <<<"$page" && fail "the manual page: $(grep warning <<<"$page")"
grep -q '^License: GPL-3+' "$unpacked/usr/share/doc/brennick/copyright" || fail "copyright names no GPL-3+"
[ "$(env -i "$unpacked/usr/bin/brennick" --version)" = "Brennick $version" ] || fail "--version"
# The program of the scheduled runs needs no Qt; the window's does.
# Captured first: grep -q ends early and ldd's broken pipe would fail the pipeline.
cli_libs=$(ldd "$unpacked/usr/lib/$multiarch/brennick/brennick-cli") || fail "ldd brennick-cli"
if grep -i libQt <<<"$cli_libs"; then fail "brennick-cli loads Qt"; fi
window_libs=$(ldd "$unpacked/usr/lib/$multiarch/brennick/brennick") || fail "ldd brennick"
grep -q libQt6Widgets <<<"$window_libs" || fail "no Qt in brennick"

work=$unpacked/work
mkdir -p "$work/src" "$work/dst"
echo one >"$work/src/a.txt"
printf '[BkupDir0001]\r\nBase_BkupFromDir=%s\r\nBase_BkupToDir=%s\r\nBase_BkupSubDir=1\r\nBase_SubDirDepth=0\r\nBase_MkDir=1\r\nBase_CmpFileTime=0\r\nFile_NoBkupExt=\r\nPress_PressBkup=1\r\nPress_PressFileName=backup\r\nPress_AutoFileName=0\r\nChecked=1\r\n' \
  "$work/src" "$work/dst" >"$work/list.Brennick"
(cd "$work" && env -i HOME="$work" "$unpacked/usr/bin/brennick" --run-all "$work/list.Brennick" >/dev/null) ||
  fail "compressed backup by the unpacked program"
[ -s "$work/dst/backup.lzh" ] || fail "no archive written"
echo "package ok: $(basename "$deb") (Depends: $depends)"
