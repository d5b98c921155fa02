#!/usr/bin/env bash
# Fails when a file of one layer includes from a layer it must not see, or when
# a layer that builds without the toolkit includes a Qt header. Dependencies
# point one way: app -> ui -> run -> engine, settings -> platform, and cli (the
# program without Qt) -> run; the engine and the archiver library use the LHA
# core (lha/), which depends on none of ours (the platform takes its code page
# 932 rule from it). A few headers are closed to some folders besides (the
# window's document to run/ and cli/). The engine reaches the operating system
# only through platform/: no file of it includes a POSIX header.
# Tests and benchmarks may include anything.
#
# usage: check-includes.sh SOURCE_DIR
set -euo pipefail
root="${1:?usage: check-includes.sh SOURCE_DIR}"
cd "$root"

# folder | the folders its files may include from | "noqt" when Qt is off limits
rules=(
  "platform|platform lha|noqt"
  "lha|lha|noqt"
  "archiver|archiver lha|noqt"
  "engine|engine lha platform|noqt"
  "settings|settings platform|noqt"
  "run|run engine settings platform|noqt"
  "cli|cli run engine settings platform|noqt"
  "res|res|noqt"
  "ui/framework|ui/framework res platform|"
  "ui|ui run engine settings platform res|"
  "app|app cli ui run engine settings platform res|"
)
ours="platform lha archiver engine settings run cli res ui app tests bench"

# folders | a header they must not include | why
headers=(
  "run cli|settings/CBrennickDoc.h|the document is the window's: a run takes the registry and the settings"
)

# Folders whose files include no POSIX header (the system's C headers beyond the
# C library's own), and the files let off, each with its reason.
posix_free="engine"
posix_allowed=()
posix_re='^(sys/.*|fcntl\.h|unistd\.h|dirent\.h|pthread\.h|poll\.h|signal\.h|spawn\.h|dlfcn\.h|sched\.h|pwd\.h|grp\.h|termios\.h|netdb\.h|syslog\.h|utime\.h|fnmatch\.h|glob\.h|iconv\.h|langinfo\.h|arpa/.*|netinet/.*|linux/.*)$'

status=0
fail() {
  echo "$1" >&2
  status=1
}

# Sets rule to that of a file: the first whose folder holds it (ui/framework before ui).
rule_of() {
  local r
  rule=""
  for r in "${rules[@]}"; do
    case "$1" in "${r%%|*}"/*) rule="$r"; return ;; esac
  done
}

include_re='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"]'
while IFS= read -r hit; do
  [[ "$hit" =~ $include_re ]] || continue
  f="${BASH_REMATCH[1]}" line="${BASH_REMATCH[2]}" inc="${BASH_REMATCH[3]}"
  rule_of "$f"
  [ -n "$rule" ] || continue
  dir="${rule%%|*}"
  rest="${rule#*|}"
  allowed="${rest%%|*}"
  noqt="${rest#*|}"
  case "$inc" in
    *..*) fail "$f:$line: includes \"$inc\": a path out of its folder hides the layer it reaches"; continue ;;
  esac
  top="${inc%%/*}"
  if [ "$top" != "$inc" ] && [[ " $ours " == *" $top "* ]]; then
    ok=0
    for a in $allowed; do
      case "$inc" in "$a"/*) ok=1 ;; esac
    done
    [ $ok -eq 1 ] || fail "$f:$line: includes \"$inc\", but $dir/ may include only from: $allowed"
    for h in "${headers[@]}"; do
      folders="${h%%|*}" rest="${h#*|}"
      [ "$inc" = "${rest%%|*}" ] && [[ " $folders " == *" $dir "* ]] && fail "$f:$line: includes \"$inc\": ${rest#*|}"
    done
  elif [ "$noqt" = "noqt" ] && [[ "$inc" =~ ^Q[A-Za-z]*(/|$) ]]; then
    fail "$f:$line: includes <$inc>, but $dir/ builds without Qt"
  elif [[ " $posix_free " == *" $dir "* ]] && [[ "$inc" =~ $posix_re ]] &&
       [[ " ${posix_allowed[*]} " != *" $f "* ]]; then
    fail "$f:$line: includes <$inc>, but $dir/ reaches the system only through platform/"
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inc' \
           platform lha archiver engine settings run cli res ui app 2>/dev/null || true)

[ $status -eq 0 ] && echo "every include keeps to its layer"
exit $status
