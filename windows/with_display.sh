#!/usr/bin/env bash
# Runs a command on a virtual display (Xvfb), with Wine set up as a
# Chinese seller's Windows would be:
#   windows/with_display.sh COMMAND [ARGUMENT...]
# - a zh_CN.UTF-8 locale, made with localedef into a private folder used
#   through LOCPATH (the machine may have no locale but C);
# - a Wine folder of its own (LANSHAN_WINE_DISPLAY, else beside WINEPREFIX
#   as WINEPREFIX-display), whose fonts SimSun, NSimSun, Microsoft YaHei and
#   SimHei are replaced by WenQuanYi Micro Hei: without that, Chinese falls
#   back to it anyway but Latin text to a serif font.
# DISPLAY, WINEPREFIX, LANG, LC_ALL and LOCPATH are set for the command.
set -uo pipefail

[ "$#" -ge 1 ] || { echo "usage: with_display.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
base="${WINEPREFIX:-$HOME/.wine}"
prefix="${LANSHAN_WINE_DISPLAY:-$base-display}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"

locales="$prefix.locale"
if [ ! -d "$locales/zh_CN.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8" >/dev/null 2>&1 ||
    [ -d "$locales/zh_CN.UTF-8" ] || { echo "with_display: localedef could not make zh_CN.UTF-8" >&2; exit 1; }
fi
export LOCPATH="$locales"
# Through env: the shell itself would look the locale up before LOCPATH
# reaches it, and warn.
in_locale() { env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$@"; }

# The first free display from :91.
display=91
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml=;winemenubuilder.exe=d"
finish() {
  wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}
trap finish EXIT
in_locale wineserver -p 2>/dev/null
in_locale wineboot -i >/dev/null 2>&1
for font in SimSun NSimSun "Microsoft YaHei" SimHei; do
  in_locale wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ /d "WenQuanYi Micro Hei" /f \
    >/dev/null 2>&1
done
in_locale "$@"
