#!/usr/bin/env bash
# The set-up command waits while another package manager holds apt's lock,
# then installs; it still fails at once on any other apt error.
set -u
top=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Every package reads as missing; apt-get answers "Could not get lock" to its
# first call and succeeds after, as when an update ends while we wait.
cat > "$work/bin/dpkg-query" <<'SH'
#!/bin/sh
exit 1
SH
cat > "$work/bin/sudo" <<'SH'
#!/bin/sh
exec "$@"
SH
cat > "$work/bin/apt-get" <<'SH'
#!/bin/sh
echo "$*" >> "$KV_FAKE_APT_LOG"
n=$(wc -l < "$KV_FAKE_APT_LOG")
if [ "$KV_FAKE_APT_MODE" = lock ] && [ "$n" -eq 1 ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ "$KV_FAKE_APT_MODE" = broken ]; then
  echo "E: Unable to locate package nothing-like-it" >&2
  exit 100
fi
exit 0
SH
chmod +x "$work/bin/"*
fail=0

export KV_FAKE_APT_LOG=$work/lock.log KV_FAKE_APT_MODE=lock
if ! PATH="$work/bin:$PATH" "$top/tools/kv" install > "$work/out" 2>&1; then
  echo "FAIL: set-up gave up while the lock was held:"; cat "$work/out"; fail=1
fi
grep -q "Waiting for another package manager" "$work/out" || { echo "FAIL: no word about the wait"; cat "$work/out"; fail=1; }
[ "$(grep -c '^update' "$KV_FAKE_APT_LOG")" = 2 ] || { echo "FAIL: update not tried again"; cat "$KV_FAKE_APT_LOG"; fail=1; }
grep -q '^install ' "$KV_FAKE_APT_LOG" || { echo "FAIL: nothing installed after the wait"; fail=1; }

export KV_FAKE_APT_LOG=$work/broken.log KV_FAKE_APT_MODE=broken
if PATH="$work/bin:$PATH" "$top/tools/kv" install > "$work/out2" 2>&1; then
  echo "FAIL: another apt error reported as success"; fail=1
fi
[ "$(wc -l < "$KV_FAKE_APT_LOG")" = 1 ] || { echo "FAIL: another apt error was retried"; cat "$KV_FAKE_APT_LOG"; fail=1; }
exit $fail
