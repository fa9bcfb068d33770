#!/usr/bin/env bash
# The Windows lanshan-cli against the Linux one, on the same local sandbox
# marketplace: each lists the first shop and downloads it into a program
# folder of its own; the two data packages must be the same bytes once the
# time-based picture names are replaced by the digests of the pictures they
# name, and the two picture folders must hold the same pictures.
#   windows/cli_check.sh LINUX_BIN_DIR WINDOWS_BIN_DIR
# Wine's settings (WINEPREFIX and the like) come from the caller.
set -uo pipefail

linux_bin="${1:?usage: cli_check.sh LINUX_BIN_DIR WINDOWS_BIN_DIR}"
windows_bin="${2:?usage: cli_check.sh LINUX_BIN_DIR WINDOWS_BIN_DIR}"
work="$(mktemp -d /tmp/lanshan-windows-check.XXXXXX)"
sandbox_pid=""
finish() {
  if [ -n "$sandbox_pid" ]; then
    kill -TERM "$sandbox_pid" 2>/dev/null
    wait "$sandbox_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "windows check: $*" >&2
  exit 1
}

# Small enough to stay quick under Wine, large enough to hold items of every
# form the sandbox makes.
"$linux_bin/lanshan-sandbox" --home "$work/sandbox" --shops 1 --items-per-shop 12 >"$work/addresses.txt" \
  2>"$work/sandbox.log" &
sandbox_pid=$!
for _ in $(seq 1 100); do
  grep -q '^ready ' "$work/addresses.txt" && break
  kill -0 "$sandbox_pid" 2>/dev/null || { cat "$work/sandbox.log" >&2; fail "the sandbox did not start"; }
  sleep 0.1
done
grep -q '^ready ' "$work/addresses.txt" || fail "the sandbox did not get ready in time"
shop="$(awk '$1 == "shop" { print $2; exit }' "$work/addresses.txt")"

# Each run gets a copy of the program folder the sandbox prepared (its
# services.ini and CA), so neither sees the other's copy history.
# A Windows program is given Windows paths, as a seller would type them (a
# leading "/" would read as an option there).
run() { # name, how to name a path for the program, program...
  local name="$1" path="$2"; shift 2
  local home="$work/$name"
  cp -r "$work/sandbox" "$home"
  local h; h="$("$path" "$home")"
  "$@" --home "$h" list --shop "$shop" -o "$("$path" "$home/list.txt")" >"$home/list.out" 2>"$home/list.err" ||
    { cat "$home/list.err" >&2; fail "$name: list failed"; }
  "$@" --home "$h" download "$("$path" "$home/list.txt")" --csv "$("$path" "$home/package/shop.csv")" \
    --remaining "$("$path" "$home/remaining.txt")" >"$home/download.out" 2>"$home/download.err" ||
    { tail -n 20 "$home/download.err" >&2; fail "$name: download failed"; }
  [ -f "$home/package/shop.csv" ] || fail "$name: no data package"
}
as_is() { printf '%s' "$1"; }
as_windows() { winepath -w "$1" 2>/dev/null; }
run linux as_is "$linux_bin/lanshan-cli"
run windows as_windows wine "$windows_bin/lanshan-cli.exe"
windows_home="$(winepath -w "$work/windows" 2>/dev/null)"

cmp -s "$work/linux/list.txt" "$work/windows/list.txt" || fail "the two item lists differ"
[ -s "$work/linux/list.txt" ] || fail "the item list is empty"

# normalised and pictures: how two packages are compared.
source "$(dirname "${BASH_SOURCE[0]}")/package_compare.sh"

linux_csv="$work/linux/package/shop.csv"
windows_csv="$work/windows/package/shop.csv"
normalised "$linux_csv" "$work/linux" "" >"$work/linux.csv"
normalised "$windows_csv" "$work/windows" "$windows_home" >"$work/windows.csv"
if ! cmp -s "$work/linux.csv" "$work/windows.csv"; then
  diff <(iconv -f GBK -t UTF-8 "$work/linux.csv") <(iconv -f GBK -t UTF-8 "$work/windows.csv") | head -n 20 >&2
  fail "the data packages differ"
fi
pictures "${linux_csv%.*}" >"$work/linux.pictures"
pictures "${windows_csv%.*}" >"$work/windows.pictures"
if ! cmp -s "$work/linux.pictures" "$work/windows.pictures"; then
  diff "$work/linux.pictures" "$work/windows.pictures" | head -n 20 >&2
  fail "the picture folders differ"
fi
echo "windows check: $(wc -l <"$work/linux/list.txt") items, the same package and" \
  "$(wc -l <"$work/linux.pictures") identical pictures from lanshan-cli on Linux and on Windows"
