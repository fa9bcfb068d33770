#!/usr/bin/env bash
# One entry point for setting up, building, testing and trying Lanshan.
#   ./lanshan.sh deps     install the Debian packages the build needs (only the missing ones)
#   ./lanshan.sh build    deps, then a Release build into build/ (binaries in build/bin/)
#   ./lanshan.sh test     deps, build, then every test, also under ASan and UBSan, and a fuzz smoke
#   ./lanshan.sh run      build, then start the desktop program (build/bin/lanshan)
#   ./lanshan.sh demo     build, start the local sandbox marketplace and run the main job against it
#                         (the desktop program when a display is present, else the command line)
#   ./lanshan.sh bench    build the benchmarks and print their figures
#   ./lanshan.sh fuzz [SECONDS]  build the fuzz targets with clang and run each for SECONDS (60)
#   ./lanshan.sh windows  build the core, lanshan-cli, the desktop program and the tests for 64-bit
#                         Windows (mingw-w64, Qt cross-built once), run the tests under Wine, compare
#                         the Windows programs' packages with Linux's, make and try the installer
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"

packages=(
  g++ cmake ninja-build pkg-config ca-certificates
  libcurl4-openssl-dev libpcre2-dev zlib1g-dev libzip-dev libssl-dev
  libcpp-httplib-dev libbrotli-dev libcli11-dev libsqlite3-dev libtomlplusplus-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-webengine-dev qt6-translations-l10n libxlsxwriter-dev libgl-dev
  fonts-wqy-microhei xvfb xauth imagemagick
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the named Debian packages that are not installed yet.
install_missing() { # package...
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

deps() {
  install_missing "${packages[@]}"
}

configure_and_build() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root/$dir" -j "$jobs"
}

# The test command (and the fuzz build) compiles each library and test program as one source
# (a unity build): most of a source's time goes to the headers it parses,
# and the test command builds everything from nothing, three times. Day-to-day
# work in a folder it made can turn that off again:
#   cmake -B build -DCMAKE_UNITY_BUILD=OFF
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0)

build() {
  deps
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
}

# Every test case is its own entry and most of them wait on local sockets, so
# ctest runs twice as many at once as there are cores. On a loaded machine the
# cases labelled "timing" can be run alone: ctest -L timing -j1.
run_tests() { # dir
  (cd "$root/$1" && ctest --output-on-failure -j "$((jobs * 2))")
}

fuzz_build() {
  deps
  install_missing clang libclang-rt-14-dev
  cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clang++ \
    -DLANSHAN_FUZZ=ON -DLANSHAN_TESTS=OFF -DLANSHAN_DESKTOP=OFF "${unity[@]}" >/dev/null
  cmake --build "$root/build-fuzz" -j "$jobs" --target fuzz_all
}

# Runs every fuzz target from its committed seeds; what it learns goes to
# WORK/<name>, crashes to build-fuzz/artifacts. Extra arguments go to libFuzzer.
fuzz_run() { # work folder, libFuzzer arguments...
  local work="$1"; shift
  local failed=0
  mkdir -p "$root/build-fuzz/artifacts"
  for f in "$root"/build-fuzz/bin/fuzz_*; do
    [ -x "$f" ] || continue
    local name="${f##*/fuzz_}"
    local log="$root/build-fuzz/$name.log"
    mkdir -p "$work/$name"
    echo "== fuzz_$name $*"
    if ! "$f" "$@" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$root/build-fuzz/artifacts/$name-" \
        "$work/$name" "$root/fuzz/corpus/$name" 2>"$log"; then
      tail -n 40 "$log"
      failed=1
    fi
    grep -E '^Done' "$log" || true
  done
  return "$failed"
}

# A short run of every target, for the test command.
fuzz_smoke() {
  fuzz_build
  local work
  work="$(mktemp -d)"
  local status=0
  fuzz_run "$work" -runs=3000 -max_total_time=20 -seed=1 || status=$?
  rm -rf "$work"
  return "$status"
}

fuzz() { # seconds
  fuzz_build
  fuzz_run "$root/build-fuzz/corpus" -max_total_time="${1:-60}"
}

test_all() {
  deps
  configure_and_build build -DCMAKE_BUILD_TYPE=Release "${unity[@]}"
  echo "== tests (Release)"
  run_tests build
  echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
  # One entry per test program: a sanitized program takes a while to start.
  # -O1 with line tables only, as the fuzz build has it: a report still
  # names every frame's file and line, and the build takes far less than
  # -O2 with full debug information. The core's and the command line's
  # tests run here; the desktop's window tests run in the Release build
  # above (docs/testing.md says why).
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DLANSHAN_SANITIZE=ON -DLANSHAN_TEST_EACH_CASE=OFF -DLANSHAN_DESKTOP=OFF "${unity[@]}"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
  echo "== fuzz smoke"
  fuzz_smoke
}

bench() {
  deps
  configure_and_build build -DCMAKE_BUILD_TYPE=Release -DLANSHAN_BENCH=ON
  for b in "$root"/build/bin/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b"
  done
}

demo() {
  build
  local bin="$root/build/bin"
  if [ ! -x "$bin/lanshan-sandbox" ]; then
    echo "The sandbox marketplace (lanshan-sandbox) is not built yet; nothing to demonstrate."
    return 0
  fi
  "$root/sandbox/demo.sh" "$bin"
}

run_desktop() {
  build
  if [ ! -x "$root/build/bin/lanshan" ]; then
    echo "The desktop program was not built (Qt 6 missing?)." >&2
    exit 1
  fi
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: start it from a desktop session, or try ./lanshan.sh demo." >&2
    exit 1
  fi
  exec "$root/build/bin/lanshan" "$@"
}

# The Windows side: mingw-w64 and Wine from Debian, the libraries built from
# Debian's source packages once into a cache folder (build-windows/deps, or
# LANSHAN_WINDOWS_DEPS), then a cross build into build-windows/ whose tests
# run under Wine with no display, one entry per test program.
windows_tools=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev tcl nsis zip xdotool locales
  binutils)

# Qt for Windows is built once into a cache outside the clone
# (LANSHAN_WINDOWS_QT_CACHE), shared by every checkout on the machine. In CI
# (LANSHAN_CI_STARTED, the run's start in seconds since the epoch) the build
# gets only what is left until LANSHAN_QT_BUDGET_MINUTES (60) after the
# start; a build that does not finish by then is resumed by the next run,
# and meanwhile the desktop program's Windows part is skipped with one line.
# Once the cache is ready the desktop part always runs.
windows_qt_cache="${LANSHAN_WINDOWS_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lanshan/qt-windows}"

windows() {
  deps
  install_missing "${windows_tools[@]}"
  local out="$root/build-windows"
  local deps_dir="${LANSHAN_WINDOWS_DEPS:-$out/deps}"
  local start=$SECONDS
  echo "== windows: libraries ($deps_dir)"
  "$root/windows/build_deps.sh" "$deps_dir"
  echo "   $((SECONDS - start)) s"

  # Without a time limit Qt is built now, whatever it takes; in CI only a
  # ready one is taken here, and the build goes on after the core's tests.
  local qt="" qt_status=0
  if [ -z "${LANSHAN_CI_STARTED:-}" ]; then
    start=$SECONDS
    echo "== windows: Qt ($windows_qt_cache)"
    qt="$("$root/windows/build_qt.sh" "$windows_qt_cache")" || return 1
    echo "   $((SECONDS - start)) s"
  else
    qt="$("$root/windows/build_qt.sh" "$windows_qt_cache" --ready)" || qt_status=$?
    [ "$qt_status" -eq 3 ] || [ "$qt_status" -eq 0 ] || return 1
  fi

  start=$SECONDS
  echo "== windows: build${qt:+ (with the desktop program)}"
  windows_configure "$out" "$deps_dir" "$qt"
  cmake --build "$out" -j "$jobs"
  echo "   $((SECONDS - start)) s"

  # Wine keeps its own Windows folder inside the build; no window ever opens,
  # and a crashing program ends with a failing status instead of a debugger.
  export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  # Wine's server and its service processes are started here, before any
  # test: started by a test program, they would hold its output open and
  # ctest would wait on them long after the program ended.
  wineserver -p 2>/dev/null || true  # already running is fine
  wineboot -i >/dev/null 2>&1 || true
  trap 'wineserver -k 2>/dev/null || true' EXIT

  start=$SECONDS
  echo "== windows: tests under Wine"
  local failed=0
  # One program at a time: each already runs its cases one after another,
  # and under Wine a program that shares the cores with the fault soak of
  # the cli program can miss its short time-outs. A program that fails is
  # run once more, and its first output stays in the log: a TLS handshake
  # under Schannel in Wine has now and then waited a full minute, which a
  # second run did not repeat (docs/windows.md).
  (cd "$out" && ctest --output-on-failure -j 1 --repeat until-pass:2) || failed=1
  echo "   $((SECONDS - start)) s"

  start=$SECONDS
  echo "== windows: lanshan-cli on Windows and on Linux"
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" -j "$jobs" --target lanshan-cli lanshan-sandbox
  "$root/windows/cli_check.sh" "$root/build/bin" "$out/bin" || failed=1
  echo "   $((SECONDS - start)) s"

  if [ -z "$qt" ]; then
    local deadline=$((LANSHAN_CI_STARTED + ${LANSHAN_QT_BUDGET_MINUTES:-60} * 60))
    start=$SECONDS
    echo "== windows: Qt ($windows_qt_cache), until $(date -u -d "@$deadline" +%H:%M:%S) UTC"
    qt_status=0
    qt="$("$root/windows/build_qt.sh" "$windows_qt_cache" "$deadline")" || qt_status=$?
    echo "   $((SECONDS - start)) s"
    if [ "$qt_status" -eq 3 ]; then
      echo "== windows: desktop program skipped: Qt for Windows is not built yet (a later run goes on with it)"
      return "$failed"
    fi
    [ "$qt_status" -eq 0 ] || return 1
    start=$SECONDS
    echo "== windows: build of the desktop program"
    windows_configure "$out" "$deps_dir" "$qt"
    cmake --build "$out" -j "$jobs"
    echo "   $((SECONDS - start)) s"
    start=$SECONDS
    echo "== windows: the desktop program's tests under Wine"
    (cd "$out" && ctest --output-on-failure -j 1 --repeat until-pass:2 -R '^app_') || failed=1
    echo "   $((SECONDS - start)) s"
  fi

  start=$SECONDS
  echo "== windows: program folder, installer and portable zip"
  "$root/windows/deploy.sh" "$out/bin" "$qt" "$out/dist" >/dev/null || return 1
  echo "   $((SECONDS - start)) s"

  # The rest shows windows: a virtual display.
  start=$SECONDS
  echo "== windows: the desktop program on a display, against Linux's"
  cmake --build "$root/build" -j "$jobs" --target lanshan-desktop
  "$root/windows/with_display.sh" "$root/windows/desktop_check.sh" "$root/build/bin" "$out/dist/lanshan" \
    "$out/windows-main-window.png" || failed=1
  echo "   $((SECONDS - start)) s"
  start=$SECONDS
  echo "== windows: the installer"
  "$root/windows/with_display.sh" "$root/windows/installer_check.sh" "$out/dist/lanshan-setup.exe" start || failed=1
  echo "   $((SECONDS - start)) s"
  return "$failed"
}

windows_configure() { # build folder, library folder, Qt folder (may be empty)
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  LANSHAN_WINDOWS_DEPS="$2" cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64.cmake" -DLANSHAN_WINDOWS_DEPS="$2" \
    -DLANSHAN_WINDOWS_QT="$3" "${launcher[@]}" >/dev/null
}

case "${1:-}" in
  deps) deps ;;
  run) shift; run_desktop "$@" ;;
  build) build ;;
  test) test_all ;;
  bench) bench ;;
  demo) demo ;;
  fuzz) fuzz "${2:-60}" ;;
  windows) windows ;;
  *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
