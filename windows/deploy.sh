#!/usr/bin/env bash
# Puts together the Windows program folder, the installer and the portable
# zip:
#   windows/deploy.sh WINDOWS_BIN QT_PREFIX OUT
# OUT/lanshan/ is the program folder as installed: lanshan.exe and
# lanshan-cli.exe; the Qt DLLs the program uses and the three MinGW runtime
# DLLs they and it share; the platforms, styles, tls and imageformats
# plugins; Qt's Chinese texts in translations/; qt.conf, which points Qt at
# those folders; the extraction rules in rules/; the icon; and an empty
# options/ folder, where the program writes its options file at its first
# start. OUT/lanshan-setup.exe installs that folder (NSIS), and
# OUT/lanshan-portable.zip holds it as it is.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
bin="${1:?usage: deploy.sh WINDOWS_BIN QT_PREFIX OUT}"
qt="${2:?usage: deploy.sh WINDOWS_BIN QT_PREFIX OUT}"
out="${3:?usage: deploy.sh WINDOWS_BIN QT_PREFIX OUT}"
triple=x86_64-w64-mingw32
folder="$out/lanshan"

rm -rf "$folder"
mkdir -p "$folder"
install -m 755 "$bin/lanshan.exe" "$folder/"
[ -f "$bin/lanshan-cli.exe" ] && install -m 755 "$bin/lanshan-cli.exe" "$folder/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do
  install -m 644 "$qt/bin/$dll.dll" "$folder/"
done
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  install -m 644 "$("$triple-g++-posix" -print-file-name="$dll")" "$folder/"
done
plugin() { # kind name
  mkdir -p "$folder/$1"
  install -m 644 "$qt/plugins/$1/$2.dll" "$folder/$1/"
}
plugin platforms qwindows
plugin styles qwindowsvistastyle
plugin tls qschannelbackend
plugin tls qcertonlybackend
plugin imageformats qjpeg
plugin imageformats qgif
plugin imageformats qico
# Debian's Chinese texts of Qt (qt6-translations-l10n) load unchanged.
mkdir -p "$folder/translations"
for catalogue in qt_zh_CN qtbase_zh_CN; do
  install -m 644 "/usr/share/qt6/translations/$catalogue.qm" "$folder/translations/"
done
# Qt looks for its plugins and texts beside the program, not where it was built.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$folder/qt.conf"
mkdir -p "$folder/rules"
install -m 644 "$root/rules/extraction_rules.toml" "$folder/rules/"
install -m 644 "$here/lanshan.ico" "$folder/"
mkdir -p "$folder/options"

# The installer lists exactly what it installs, so that its uninstaller
# removes those files and nothing of the seller's (options, list, copy
# history, packages) that the program wrote beside them.
installs="$out/installs.nsh"
removes="$out/removes.nsh"
: >"$installs"
: >"$removes"
while IFS= read -r dir; do
  rel="${dir#"$folder"}"
  rel="${rel#/}"
  win="${rel//\//\\}"
  echo "SetOutPath \"\$INSTDIR${win:+\\$win}\"" >>"$installs"
  while IFS= read -r file; do
    name="$(basename "$file")"
    echo "File \"$file\"" >>"$installs"
    echo "Delete \"\$INSTDIR${win:+\\$win}\\$name\"" >>"$removes"
  done < <(find "$dir" -maxdepth 1 -type f | sort)
done < <(find "$folder" -type d | sort)
# Folders deepest first; RMDir leaves one that still holds anything.
while IFS= read -r dir; do
  rel="${dir#"$folder"}"
  rel="${rel#/}"
  [ -n "$rel" ] && echo "RMDir \"\$INSTDIR\\${rel//\//\\}\"" >>"$removes"
done < <(find "$folder" -mindepth 1 -type d | sort -r)

makensis -V2 -INPUTCHARSET UTF8 -DINSTALLS="$installs" -DREMOVES="$removes" -DOUTFILE="$out/lanshan-setup.exe" \
  -DICON="$here/lanshan.ico" "$here/installer.nsi"

rm -f "$out/lanshan-portable.zip"
(cd "$out" && zip -q -r -X lanshan-portable.zip lanshan)
echo "$out/lanshan-setup.exe"
echo "$out/lanshan-portable.zip"
