#!/usr/bin/env bash
# The temporary object of a link lives in $TMPDIR and is gone afterwards,
# whether the link worked or the linker failed.
set -u
vorn=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
printf 'int main(void) { return 7; }\n' > "$work/t.c"
printf '#!/bin/sh\nexit 3\n' > "$work/fake-ld"
chmod +x "$work/fake-ld"
fail=0

TMPDIR="$work/tmp" "$vorn" -o "$work/prog" "$work/t.c" || { echo "FAIL: link did not succeed"; fail=1; }
"$work/prog"; [ $? -eq 7 ] || { echo "FAIL: program did not return 7"; fail=1; }
[ -z "$(ls -A "$work/tmp")" ] || { echo "FAIL: temporary object left after a link"; fail=1; }

msg=$(TMPDIR="$work/tmp" "$vorn" -fuse-ld="$work/fake-ld" -o "$work/prog2" "$work/t.c" 2>&1)
[ $? -eq 1 ] || { echo "FAIL: failed link did not exit 1"; fail=1; }
[ "$msg" = "linking failed: linker $work/fake-ld exited with exit status: 3" ] || { echo "FAIL: message: $msg"; fail=1; }
[ -z "$(ls -A "$work/tmp")" ] || { echo "FAIL: temporary object left after a failed link"; fail=1; }

msg=$(TMPDIR="$work/missing" "$vorn" -o "$work/prog3" "$work/t.c" 2>&1)
case "$msg" in
  "failed to write $work/missing/vorn-XXXXXX.o: No such file or directory (os error 2)") ;;
  *) echo "FAIL: unwritable temporary directory: $msg"; fail=1 ;;
esac

[ $fail -eq 0 ] && echo "temp_object: 3 passed, 0 failed"
exit $fail
