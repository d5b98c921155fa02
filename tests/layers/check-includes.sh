#!/usr/bin/env bash
# Fails when a file of one layer includes from a layer it must not see, or when
# a layer that builds without the toolkit includes a Qt header. Dependencies
# point one way: app -> ui -> run -> engine, settings -> platform, and cli (the
# program without Qt) -> run; the archiver library depends on none of ours.
# Tests and benchmarks may include anything. The engine reaches the operating
# system only through platform/: no file of it includes a POSIX header.
#
# usage: check-includes.sh SOURCE_DIR
set -euo pipefail
root="${1:?usage: check-includes.sh SOURCE_DIR}"
cd "$root"

# folder | the folders its files may include from | "noqt" when Qt is off limits
rules=(
  "platform|platform|noqt"
  "archiver|archiver|noqt"
  "engine|engine platform|noqt"
  "settings|settings platform|noqt"
  "run|run engine settings platform|noqt"
  "cli|cli run engine settings platform|noqt"
  "res|res|noqt"
  "ui/framework|ui/framework res platform|"
  "ui|ui run engine settings platform res|"
  "app|app cli ui run engine settings platform res|"
)
ours="platform archiver engine settings run cli res ui app tests bench"

# Folders whose files include no POSIX header (the system's C headers beyond the
# C library's own), and the files let off for now, each with its reason.
posix_free="engine"
posix_allowed=(
  # being rewritten on its own branch; joins the rule when that lands
  "engine/LhaMembers.cpp"
)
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
  elif [ "$noqt" = "noqt" ] && [[ "$inc" =~ ^Q[A-Za-z]*(/|$) ]]; then
    fail "$f:$line: includes <$inc>, but $dir/ builds without Qt"
  elif [[ " $posix_free " == *" $dir "* ]] && [[ "$inc" =~ $posix_re ]] &&
       [[ " ${posix_allowed[*]} " != *" $f "* ]]; then
    fail "$f:$line: includes <$inc>, but $dir/ reaches the system only through platform/"
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inc' \
           platform archiver engine settings run cli res ui app 2>/dev/null || true)

[ $status -eq 0 ] && echo "every include keeps to its layer"
exit $status
