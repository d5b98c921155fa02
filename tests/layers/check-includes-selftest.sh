#!/usr/bin/env bash
# The fence itself: on a tree of deliberate violations it must fail and name
# each one, and pass over the files that keep to their layer.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$("$here/check-includes.sh" "$here/violations" 2>&1)"
rc=$?
status=0
if [ $rc -eq 0 ]; then
  echo "the fence passed a tree of violations"
  status=1
fi
for want in engine/BadSettings.h:2 engine/BadQt.cpp:2 archiver/BadPlatform.cpp:2 \
            ui/framework/BadDoc.h:2 run/BadRelative.cpp:2 platform/BadQtCore.h:2 \
            run/BadDoc.cpp:2 lha/BadArchiver.h:2 engine/BadPosix.cpp:2; do
  grep -q "^$want: " <<<"$out" || { echo "not reported: $want"; status=1; }
done
if grep -q "Good" <<<"$out"; then
  echo "a file that keeps to its layer was reported:"
  status=1
fi
[ $status -eq 0 ] || echo "$out"
exit $status
