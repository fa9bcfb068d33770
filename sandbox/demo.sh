#!/usr/bin/env bash
# Offline demo: starts the local sandbox marketplace and points Lanshan at it.
#   sandbox/demo.sh BIN_DIR
# The program folder (options/services.ini, the sandbox's CA, the results)
# is a fresh folder under /tmp, or $LANSHAN_DEMO_HOME when set.
set -uo pipefail

bin="${1:?usage: demo.sh BIN_DIR}"
if [ ! -x "$bin/lanshan-sandbox" ]; then
  echo "demo: $bin/lanshan-sandbox is missing; build first." >&2
  exit 1
fi
home="${LANSHAN_DEMO_HOME:-$(mktemp -d /tmp/lanshan-demo.XXXXXX)}"
mkdir -p "$home"
addresses="$home/sandbox-addresses.txt"

"$bin/lanshan-sandbox" --home "$home" >"$addresses" 2>"$home/sandbox.log" &
sandbox_pid=$!
stop_sandbox() {
  kill -TERM "$sandbox_pid" 2>/dev/null
  wait "$sandbox_pid" 2>/dev/null
}
trap stop_sandbox EXIT

# The sandbox prints its addresses, then "ready".
for _ in $(seq 1 100); do
  grep -q '^ready ' "$addresses" && break
  if ! kill -0 "$sandbox_pid" 2>/dev/null; then
    echo "demo: the sandbox did not start:" >&2
    cat "$home/sandbox.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^ready ' "$addresses"; then
  echo "demo: the sandbox did not get ready in time" >&2
  exit 1
fi

first_shop="$(awk '$1 == "shop" { print $2; exit }' "$addresses")"
echo "Sandbox marketplace running (program folder: $home)"
grep '^ready ' "$addresses"

run() {
  echo "+ $*"
  "$@"
}

if [ -x "$bin/lanshan" ] && [ -n "${DISPLAY:-}" ]; then
  echo "Opening Lanshan on the sandbox; paste one of the addresses in $addresses."
  run "$bin/lanshan" --home "$home"
elif [ -x "$bin/lanshan-cli" ]; then
  run "$bin/lanshan-cli" --home "$home" list --shop "$first_shop" -o "$home/list.txt"
  status=$?
  if [ "$status" -eq 0 ] && [ -f "$home/list.txt" ]; then
    echo "List written to $home/list.txt ($(wc -l <"$home/list.txt") rows); the first ones:"
    head -n 5 "$home/list.txt" | iconv -f GBK -t UTF-8 2>/dev/null || head -n 5 "$home/list.txt"
    if "$bin/lanshan-cli" --help 2>&1 | grep -q ' download'; then
      run "$bin/lanshan-cli" --home "$home" download --list-file "$home/list.txt"
      echo "Data package: see the lines above (program folder $home)."
    fi
  else
    echo "lanshan-cli ended with status $status."
  fi
else
  echo "No Lanshan front end is built; addresses to try against the sandbox:"
  cat "$addresses"
fi
