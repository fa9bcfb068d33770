#!/usr/bin/env bash
# One entry point for setting up, building, testing and trying Lanshan.
#   ./lanshan.sh deps     install the Debian packages the build needs (only the missing ones)
#   ./lanshan.sh build    deps, then a Release build into build/ (binaries in build/bin/)
#   ./lanshan.sh test     deps, build, then every test, also under ASan and UBSan
#   ./lanshan.sh run      build, then start the desktop program (build/bin/lanshan)
#   ./lanshan.sh demo     build, start the local sandbox marketplace and run the main job against it
#                         (the desktop program when a display is present, else the command line)
#   ./lanshan.sh bench    build the benchmarks and print their figures
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"

packages=(
  g++ cmake ninja-build pkg-config ca-certificates
  libcurl4-openssl-dev libpcre2-dev zlib1g-dev libzip-dev libssl-dev
  libcpp-httplib-dev libbrotli-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-webengine-dev libxlsxwriter-dev libgl-dev
  fonts-wqy-microhei xvfb xauth imagemagick
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

deps() {
  local missing=()
  for p in "${packages[@]}"; do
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

configure_and_build() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root/$dir" -j "$jobs"
}

build() {
  deps
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
}

run_tests() { # dir
  (cd "$root/$1" && ctest --output-on-failure -j "$jobs")
}

test_all() {
  build
  echo "== tests (Release)"
  run_tests build
  echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANSHAN_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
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

case "${1:-}" in
  deps) deps ;;
  run) shift; run_desktop "$@" ;;
  build) build ;;
  test) test_all ;;
  bench) bench ;;
  demo) demo ;;
  *) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
