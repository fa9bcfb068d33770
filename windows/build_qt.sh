#!/usr/bin/env bash
# Cross-builds the part of Qt 6 the desktop program needs for 64-bit
# Windows, from Debian's qt6-base source at the version of the Linux Qt
# (whose moc, rcc and uic it uses):
#   windows/build_qt.sh CACHE_FOLDER [DEADLINE | --ready]
# prints nothing but progress on stderr and, on success, the install folder
# on stdout. With --ready it only says whether the install is there (status
# 0, its folder printed) or not (status 3). CACHE_FOLDER lives outside the clone and is shared by every
# checkout on the machine. The install goes into CACHE_FOLDER/qt-KEY, where
# KEY is made from the Qt version, the configure options and the patches;
# its READY file says it is complete. The build folder is kept until the
# install is done, so an interrupted build goes on where it stopped.
#
# DEADLINE (seconds since the epoch) bounds the compiling: when it comes,
# the build is stopped and the script ends with status 3, "not ready yet";
# the next run resumes it. A deadline already past does nothing at all (not
# even the source is fetched). Any other failure ends with status 1.
set -euo pipefail
# The whole script is read before it runs (the braces), so that editing it
# does not disturb a build that is going on.
{

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${1:?usage: build_qt.sh CACHE_FOLDER [DEADLINE]}"
deadline="${2:-}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

host_version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)"
if [ -z "$host_version" ]; then
  echo "qt6-base-dev is not installed: the Windows Qt needs the Linux one's tools" >&2
  exit 1
fi
upstream="${host_version%%+*}"
upstream="${upstream%%-*}"

# The least the desktop program and its tests use: Core, Gui, Widgets,
# Network (TLS through Schannel), Test; the windows platform plugin and the
# Vista style come with Gui and Widgets.
#  - Debian's repacked source has no src/3rdparty/wintab: no tablet events,
#    and no Direct2D (which wants it too).
#  - FEATURE_opengl=OFF alone leaves dynamic OpenGL on, and the windows
#    plugin then fails to build: INPUT_opengl=no turns it off.
#  - The DirectWrite font database is built only with Direct2D but the
#    windows plugin asks for it whenever DirectWrite 3 is on.
options=(
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DBUILD_SHARED_LIBS=ON
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_zstd=OFF
)
patches=()
if [ -d "$here/qt-patches" ]; then
  while IFS= read -r p; do patches+=("$p"); done < <(find "$here/qt-patches" -name '*.patch' | sort)
fi

key="$({
  echo "$host_version"
  printf '%s\n' "${options[@]}"
  [ "${#patches[@]}" -eq 0 ] || cat "${patches[@]}"
  cat "$here/mingw-w64.cmake"
} | sha256sum | cut -c1-16)"
prefix="$cache/qt-$upstream-$key"
if [ -f "$prefix/READY" ]; then
  echo "$prefix"
  exit 0
fi
if [ "$deadline" = --ready ]; then
  exit 3
fi
if [ -n "$deadline" ] && [ "$(date +%s)" -ge "$deadline" ]; then
  echo "  Qt for Windows: no time left in this run; the next run goes on" >&2
  exit 3
fi

# One build at a time in a cache (two checkouts, two CI runs): the other
# waits, while its deadline allows, and then takes the finished install.
exec 9>"$cache/build.lock"
if [ -n "$deadline" ]; then
  flock -w "$((deadline - $(date +%s)))" 9 || {
    echo "  Qt for Windows: another build holds the cache; the next run goes on" >&2
    exit 3
  }
else
  flock 9
fi
if [ -f "$prefix/READY" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache/work-$key"
mkdir -p "$work"

# --- the source, through a private deb-src list ---------------------------

aptdir="$cache/apt"
apt_opts=(
  -o "Dir::Etc::sourcelist=$aptdir/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$aptdir/lists"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=root"
)

fetch_source() {
  local dir="$work/src"
  if [ -f "$dir/FETCHED" ]; then
    return 0
  fi
  mkdir -p "$aptdir/lists/partial"
  cat >"$aptdir/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
  apt-get "${apt_opts[@]}" update -qq
  # The host's version first; else any version of the same upstream release
  # that the archive still serves (a replaced security upload answers 404).
  local versions v
  versions="$(apt-cache "${apt_opts[@]}" showsrc --only-source qt6-base | sed -n 's/^Version: //p' |
    sort -u | sort -r -V | grep -F "$upstream" || true)"
  versions="$(printf '%s\n' "$host_version" $versions | awk 'NF && !seen[$0]++')"
  for v in $versions; do
    rm -rf "$dir"
    mkdir -p "$dir"
    if (cd "$dir" && apt-get "${apt_opts[@]}" source -qq "qt6-base=$v" >"$work/fetch.log" 2>&1); then
      local unpacked
      unpacked="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
      if [ -n "$unpacked" ]; then
        mv "$unpacked" "$dir/qtbase"
        local p
        for p in "${patches[@]}"; do
          patch -d "$dir/qtbase" -p1 <"$p" >>"$work/fetch.log" 2>&1 || {
            echo "$(basename "$p") does not apply to qt6-base $v" >&2
            return 1
          }
        done
        echo "$v" >"$dir/FETCHED"
        echo "  qt6-base $v" >&2
        return 0
      fi
    fi
    echo "  qt6-base $v could not be fetched, trying another version" >&2
  done
  echo "No qt6-base $upstream source could be fetched (see $work/fetch.log)" >&2
  return 1
}

# --- configure, build, install -------------------------------------------

fetch_source
build="$work/build"
if [ ! -f "$build/build.ninja" ]; then
  echo "  configuring Qt $upstream for Windows" >&2
  cmake -S "$work/src/qtbase" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${options[@]}" >"$work/configure.log" 2>&1 || {
    tail -n 40 "$work/configure.log" >&2
    rm -f "$build/build.ninja"
    exit 1
  }
fi

run_ninja() {
  if [ -z "$deadline" ]; then
    ninja -C "$build" -j "$jobs"
    return
  fi
  local left=$((deadline - $(date +%s)))
  if [ "$left" -le 0 ]; then
    return 124
  fi
  # On SIGINT ninja stops its compilers and removes what they half wrote.
  timeout --signal=INT --kill-after=60 "$left" ninja -C "$build" -j "$jobs"
}

set +e
run_ninja >>"$work/build.log" 2>&1
status=$?
set -e
if [ "$status" -eq 124 ] || [ "$status" -eq 130 ]; then
  left="$(ninja -C "$build" -n 2>/dev/null | grep -c '^\[' || true)"
  echo "  Qt for Windows: time is up, about $left steps left; the next run goes on" >&2
  exit 3
fi
if [ "$status" -ne 0 ]; then
  grep -m 5 -B 2 -A 20 'FAILED:' "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2
  exit 1
fi
rm -rf "$prefix"
cmake --install "$build" >>"$work/build.log" 2>&1 || {
  tail -n 30 "$work/build.log" >&2
  exit 1
}
echo "$(cat "$work/src/FETCHED") ${options[*]}" >"$prefix/READY"
rm -rf "$work"
echo "$prefix"
exit 0
}
