#!/usr/bin/env bash
# The test services against a wedged JACK metadata database. Each case runs
# in a private mount namespace with its own empty /dev/shm (JACK's temporary
# folder), so the machine's real database is never touched: a FIFO where
# the database's first region file belongs makes every JACK client block
# while opening it, exactly as a lock left by a dead client does.
# Usage: jack_services_test.sh <repository root>
set -u
root="$1"
if ! unshare -m true 2>/dev/null; then
  echo "SKIP: no private mount namespace here"
  exit 77
fi

fail=0
# case: label, set-up run inside the namespace, expected JACK server (yes/no),
# expected text on stderr ('' for none)
run_case() {
  local label="$1" setup="$2" want_server="$3" want_text="$4"
  local out
  out=$(timeout -s KILL 60 unshare -m bash -c '
    mount -t tmpfs tmpfs /dev/shm || exit 3
    '"$setup"'
    unset QUELM_TEST_JACK_SERVER JACK_DEFAULT_SERVER
    export DISPLAY=:quelm-none   # keeps the services from starting Xvfb
    source "'"$root"'/scripts/services"
    quelm_services_start 2>/tmp/quelm-services-$$.err
    if [ -n "${JACK_DEFAULT_SERVER:-}" ] && timeout -s KILL 10 jack_lsp >/dev/null 2>&1; then
      echo "server=yes"
    else
      echo "server=no"
    fi
    quelm_services_stop
    cat /tmp/quelm-services-$$.err; rm -f /tmp/quelm-services-$$.err
  ' 2>&1)
  local ok=1
  grep -q "server=$want_server" <<<"$out" || ok=0
  if [ -n "$want_text" ]; then
    grep -qF "$want_text" <<<"$out" || ok=0
  elif grep -q "services:" <<<"$out"; then
    ok=0
  fi
  if [ "$ok" = 1 ]; then
    echo "ok: $label"
  else
    echo "FAIL: $label"; echo "$out" | sed 's/^/  | /'
    fail=1
  fi
}

uid=$(id -u)
run_case "a healthy database starts the server" "true" yes ""
run_case "a locked database is reported and no server starts" \
  "mkdir -p /dev/shm/jack_db-$uid && mkfifo /dev/shm/jack_db-$uid/__db.001" no \
  "services: the JACK metadata database /dev/shm/jack_db-$uid is locked by a JACK client that died while opening"
exit $fail
