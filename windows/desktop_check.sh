#!/usr/bin/env bash
# The Windows desktop program against the Linux one, on the same local
# sandbox marketplace, driven on a display as a seller would drive it: the
# shop mode, the shop's address typed into the address box and Enter, then
# "生成数据包"; the package lands in the default place (the desktop). The
# two packages must be the same bytes once the time-based picture names and
# the package's own folder are replaced (as for lanshan-cli), and the two
# picture folders the same pictures. The Windows window, its list filled,
# is kept as SCREENSHOT.
#   windows/desktop_check.sh LINUX_BIN WINDOWS_PROGRAM_FOLDER SCREENSHOT
# Run inside windows/with_display.sh (DISPLAY, Wine and the locale).
set -uo pipefail

linux_bin="${1:?usage: desktop_check.sh LINUX_BIN WINDOWS_PROGRAM_FOLDER SCREENSHOT}"
windows_folder="${2:?usage: desktop_check.sh LINUX_BIN WINDOWS_PROGRAM_FOLDER SCREENSHOT}"
screenshot="${3:?usage: desktop_check.sh LINUX_BIN WINDOWS_PROGRAM_FOLDER SCREENSHOT}"
work="$(mktemp -d /tmp/lanshan-desktop-check.XXXXXX)"
sandbox_pid=""
program_pid=""
finish() {
  for pid in $program_pid $sandbox_pid; do
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "desktop check: $*" >&2
  exit 1
}
source "$(dirname "${BASH_SOURCE[0]}")/package_compare.sh"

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

# Waits up to SECONDS for a shown window whose title matches and that is at
# least WIDTH wide (the splash window has the main window's title); prints
# its id.
window_named() { # pattern seconds [width]
  local id WIDTH
  for _ in $(seq 1 "$2"); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      WIDTH=0
      eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep '^WIDTH=')"
      if [ "$WIDTH" -ge "${3:-0}" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 1
  done
  return 1
}

# Clicks at X, Y of the main window's own area (900 × 700, its layout is
# fixed). Wine draws a window's frame and title itself when no window
# manager runs, inside the X window: the area sits at the bottom, between
# equal side borders.
click_at() { # window x y
  local WIDTH HEIGHT border
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  border=$(((WIDTH - 900) / 2))
  xdotool mousemove --window "$1" $(($2 + border)) $(($3 + HEIGHT - 700 - border)) click 1
}

# One walk: NAME, its program folder, its desktop folder, the program.
walk() {
  local name="$1" home="$2" desktop="$3"; shift 3
  cp -r "$work/sandbox" "$home"
  mkdir -p "$desktop"
  "$@" >"$work/$name.out" 2>&1 &
  program_pid=$!
  local window
  window="$(window_named '^蓝杉铺货专家 V' 120 800)" || fail "$name: the main window did not show"
  sleep 2
  click_at "$window" 185 50  # 店铺采集
  sleep 1
  click_at "$window" 345 169  # the address box
  xdotool key ctrl+a
  xdotool type --delay 30 "$shop"
  xdotool key Return
  # The window keeps its list in itemlist.txt as it changes.
  local rows=0 last=-1
  for _ in $(seq 1 120); do
    sleep 1
    rows="$(cat "$home/itemlist.txt" 2>/dev/null | wc -l)"
    [ "$rows" -gt 0 ] && [ "$rows" = "$last" ] && break
    last="$rows"
  done
  [ "$rows" -gt 0 ] || fail "$name: the shop listed nothing"
  echo "$rows" >"$work/$name.rows"
  if [ "$name" = windows ]; then
    sleep 2
    local geometry
    geometry="$(xdotool getwindowgeometry --shell "$window")"
    local X Y WIDTH HEIGHT
    eval "$geometry"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/windows.png" ||
      fail "no screenshot"
  fi
  touch "$work/$name.started"
  click_at "$window" 622 273  # 生成数据包
  window_named '^复制完成' 600 >/dev/null || fail "$name: the run did not complete"
  kill -TERM "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=""
}

# Linux: the desktop is $HOME/Desktop.
HOME="$work/linux-user" walk linux "$work/linux" "$work/linux-user/Desktop" "$linux_bin/lanshan" --home "$work/linux"

# Windows: the desktop of Wine's user, a folder of its own (not a link to
# the Unix one), so that the package names it as Windows does.
wine_desktop="$WINEPREFIX/drive_c/users/$(id -un)/Desktop"
if [ -L "$wine_desktop" ]; then
  rm -f "$wine_desktop"
fi
rm -rf "$wine_desktop/蓝杉生成数据包"
mkdir -p "$wine_desktop"
walk windows "$work/windows" "$wine_desktop" wine "$windows_folder/lanshan.exe" --home "$(winepath -w "$work/windows")"

cmp -s "$work/linux.rows" "$work/windows.rows" || fail "the two lists differ in length"
newest_package() { # folder, marker
  find "$1/蓝杉生成数据包" -maxdepth 1 -name 'csv*.csv' -newer "$2" -print 2>/dev/null | sort | tail -n 1
}
linux_csv="$(newest_package "$work/linux-user/Desktop" "$work/linux.started")"
windows_csv="$(newest_package "$wine_desktop" "$work/windows.started")"
[ -n "$linux_csv" ] || fail "linux: no data package on the desktop"
[ -n "$windows_csv" ] || fail "windows: no data package on the desktop"
normalised "$linux_csv" "${linux_csv%.*}" "" >"$work/linux.csv"
normalised "$windows_csv" "${windows_csv%.*}" "$(winepath -w "${windows_csv%.*}")" >"$work/windows.csv"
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
cp "$work/windows.png" "$screenshot"
rm -rf "$wine_desktop/蓝杉生成数据包"
echo "desktop check: $(cat "$work/linux.rows") items, the same package and" \
  "$(wc -l <"$work/linux.pictures") identical pictures from the desktop program on Linux and on Windows"
