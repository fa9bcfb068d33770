#!/usr/bin/env bash
# The installer under Wine: a silent install puts lanshan.exe where the
# Start-menu entry points; the installed program starts and shows its main
# window (only with a display); a silent uninstall removes the program and
# its entry and keeps the seller's files beside it.
#   windows/installer_check.sh SETUP_EXE [start]
# Wine's settings (WINEPREFIX and the like) come from the caller.
set -uo pipefail

setup="${1:?usage: installer_check.sh SETUP_EXE [start]}"
start="${2:-}"
fail() {
  echo "installer check: $*" >&2
  exit 1
}
prefix="${WINEPREFIX:?WINEPREFIX is not set}"
folder="$prefix/drive_c/Program Files/Lanshan"
entry="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/蓝杉铺货专家/蓝杉铺货专家.lnk"

wine "$setup" /S || fail "the silent install failed"
[ -f "$folder/lanshan.exe" ] || fail "no lanshan.exe in $folder"
[ -f "$entry" ] || fail "no Start-menu entry"
# A shortcut holds its target's full path (and its working folder).
strings "$entry" | grep -qixF 'C:\Program Files\Lanshan\lanshan.exe' ||
  fail "the Start-menu entry does not point at the installed lanshan.exe"

if [ "$start" = start ]; then
  wine "C:\\Program Files\\Lanshan\\lanshan.exe" >/dev/null 2>&1 &
  program=$!
  window=""
  for _ in $(seq 1 120); do
    window="$(xdotool search --name '^蓝杉铺货专家' 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    sleep 1
  done
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null
  [ -n "$window" ] || fail "the installed program showed no main window"
  # Its first start wrote the options file into the program folder.
  [ -f "$folder/options/options.ini" ] || fail "the installed program could not write its options file"
fi

# What a seller leaves beside the program.
mkdir -p "$folder/options" "$folder/packages"
[ -f "$folder/options/options.ini" ] || printf '[SAVE]\r\ntype=5\r\n' >"$folder/options/options.ini"
printf 'x' >"$folder/packages/shop.csv"
printf 'x' >"$folder/list.txt"

# The uninstaller copies itself away and runs from there: wait for it.
wine "$folder/uninstall.exe" /S || fail "the silent uninstall failed"
for _ in $(seq 1 60); do
  [ -f "$folder/lanshan.exe" ] || [ -f "$folder/uninstall.exe" ] || break
  sleep 1
done
for gone in lanshan.exe uninstall.exe Qt6Core.dll libstdc++-6.dll platforms/qwindows.dll qt.conf rules; do
  [ -e "$folder/$gone" ] && fail "$gone is still there after uninstalling"
done
[ -e "$entry" ] && fail "the Start-menu entry is still there after uninstalling"
for kept in options/options.ini packages/shop.csv list.txt; do
  [ -f "$folder/$kept" ] || fail "uninstalling removed the seller's $kept"
done
rm -rf "$folder"
echo "installer check: installed${start:+, started}, uninstalled; the seller's files were kept"
