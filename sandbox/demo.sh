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
  # The sandbox's last line counts every request it answered.
  grep '^served ' "$addresses" | sed 's/^/Sandbox: /'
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
      started="$(date +%s.%N)"
      run "$bin/lanshan-cli" --home "$home" download "$home/list.txt" --csv "$home/package/demo.csv" \
        --remaining "$home/remaining.txt" >"$home/summary.txt" 2>"$home/download.log"
      status=$?
      ended="$(date +%s.%N)"
      tail -n 4 "$home/download.log"
      summary="$(tail -n 1 "$home/summary.txt")"
      echo "Summary: $summary (exit status $status)"
      package="$(sed -n 's/^.* package //p' "$home/summary.txt")"
      if [ -n "$package" ] && [ -f "$package" ]; then
        echo "Data package: $package"
        echo "Picture folder: ${package%.*}"
        echo "Pictures written: $(find "${package%.*}" -type f | wc -l)" \
          "($(find "${package%.*}" -type f -size +0 | wc -l) not empty)"
        # The first data row of the package (after the header lines), split as CSV.
        iconv -f GBK -t UTF-8 "$package" | awk -v header="$(head -c 8 "$package" | grep -q '^version' && echo 3 || echo 1)" '
          function csv(line, out,    n, i, c, field, quoted) {
            n = 0; field = ""; quoted = 0
            for (i = 1; i <= length(line); i++) {
              c = substr(line, i, 1)
              if (quoted) {
                if (c == "\"" && substr(line, i + 1, 1) == "\"") { field = field c; i++ }
                else if (c == "\"") quoted = 0
                else field = field c
              } else if (c == "\"") quoted = 1
              else if (c == ",") { out[++n] = field; field = "" }
              else field = field c
            }
            out[++n] = field
            return n
          }
          { sub(/\r$/, "") }
          NR > header && !done {
            row = row $0
            if (gsub(/"/, "\"", row) % 2 == 1) { row = row "\n"; next }
            n = csv(row, f)
            skus = (header == 3) ? f[31] : f[38]
            count = gsub(/::/, "::", skus)
            printf "First row: title \"%s\", price %s, %d SKUs (%d fields)\n", f[1], f[8], count, n
            done = 1
          }'
      fi
      rows="$(wc -l <"$home/list.txt")"
      awk -v n="$rows" -v a="$started" -v b="$ended" 'BEGIN { printf "Download: %d items in %.2f s, %.1f items/s\n", n, b - a, n / (b - a) }'
    fi
  else
    echo "lanshan-cli ended with status $status."
  fi
else
  echo "No Lanshan front end is built; addresses to try against the sandbox:"
  cat "$addresses"
fi
