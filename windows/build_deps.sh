#!/usr/bin/env bash
# Builds the libraries the core needs for 64-bit Windows, from Debian's
# source packages, as static libraries into one folder:
#   windows/build_deps.sh DEPS_FOLDER
# Each library is built once: a finished one leaves DEPS_FOLDER/stamps/NAME,
# and DEPS_FOLDER/READY is written when all of them are there. The sources
# come through a private deb-src list inside DEPS_FOLDER, so the system's own
# apt sources are left alone. The version of each source package is the one
# installed for the Linux build when that can be fetched, else the newest
# one that can.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
deps="${1:?usage: build_deps.sh DEPS_FOLDER}"
mkdir -p "$deps"
deps="$(cd "$deps" && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
triple=x86_64-w64-mingw32
export LANSHAN_WINDOWS_DEPS="$deps"

if [ -f "$deps/READY" ]; then
  exit 0
fi

work="$deps/work"
mkdir -p "$deps/stamps" "$deps/include" "$deps/lib/pkgconfig" "$work"

# --- sources -------------------------------------------------------------

aptdir="$deps/apt"
apt_opts=(
  -o "Dir::Etc::sourcelist=$aptdir/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$aptdir/lists"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=root"
)

apt_sources() {
  [ -f "$aptdir/updated" ] && return 0
  mkdir -p "$aptdir/lists/partial"
  cat >"$aptdir/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
  apt-get "${apt_opts[@]}" update -qq
  touch "$aptdir/updated"
}

# The version of the installed Linux package built from SOURCE, if any.
installed_version() { # binary package
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# Fetches and unpacks source package NAME into $work/NAME/, preferring
# VERSION; prints the unpacked folder. A version whose files the archive no
# longer serves (a security upload replaced by a newer one, say) is skipped.
fetch_source() { # name preferred-version
  local name="$1" want="$2"
  local dir="$work/$name"
  local found
  found="$(find "$dir" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)"
  if [ -n "$found" ]; then
    echo "$found"
    return 0
  fi
  apt_sources
  local versions
  versions="$(apt-cache "${apt_opts[@]}" showsrc --only-source "$name" | sed -n 's/^Version: //p' |
    sort -u | sort -r -V)"
  versions="$(printf '%s\n' $want $versions | awk 'NF && !seen[$0]++')"
  local v
  for v in $versions; do
    rm -rf "$dir"
    mkdir -p "$dir"
    if (cd "$dir" && apt-get "${apt_opts[@]}" source -qq "$name=$v" >"$dir.log" 2>&1); then
      found="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
      if [ -n "$found" ]; then
        echo "  $name $v" >&2
        echo "$found"
        return 0
      fi
    fi
    echo "  $name $v could not be fetched, trying another version" >&2
  done
  echo "No version of the source package $name could be fetched (see $dir.log)" >&2
  return 1
}

# --- building ------------------------------------------------------------

cmake_build() { # source folder, cmake arguments...
  local src="$1"; shift
  local build="$src/_build"
  cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$deps" \
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DCMAKE_PREFIX_PATH="$deps" "$@" >"$build.log" 2>&1 ||
    { tail -n 30 "$build.log"; return 1; }
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -n 40 "$build.log"; return 1; }
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 30 "$build.log"; return 1; }
}

build_zlib() {
  local src; src="$(fetch_source zlib "$(installed_version zlib1g-dev)")"
  # Debian's tarball drops the Windows makefiles; the library is its C files.
  local objects=() c
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
    uncompr zutil; do
    "$triple-gcc-posix" -O2 -c "$src/$c.c" -o "$src/$c.o" >>"$src.log" 2>&1 || { tail -n 30 "$src.log"; return 1; }
    objects+=("$src/$c.o")
  done
  rm -f "$deps/lib/libz.a"
  "$triple-ar" rcs "$deps/lib/libz.a" "${objects[@]}"
  install -m 644 "$src/zlib.h" "$src/zconf.h" "$deps/include/"
  local version; version="$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")"
  cat >"$deps/lib/pkgconfig/zlib.pc" <<PC
prefix=$deps
Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
PC
}

build_pcre2() {
  local src; src="$(fetch_source pcre2 "$(installed_version libpcre2-dev)")"
  cmake_build "$src" -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF \
    -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF
  # Its .pc file is written for the shared library: a static one needs
  # PCRE2_STATIC, or every function is looked up as a DLL import.
  sed -i '/^Cflags:/{/PCRE2_STATIC/!s/$/ -DPCRE2_STATIC/}' "$deps/lib/pkgconfig/libpcre2-8.pc"
}

build_libzip() {
  local src; src="$(fetch_source libzip "$(installed_version libzip-dev)")"
  cmake_build "$src" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DZLIB_ROOT="$deps"
}

build_openssl() {
  local src; src="$(fetch_source openssl "$(installed_version libssl-dev)")"
  (cd "$src" && ./Configure mingw64 --cross-compile-prefix="$triple-" --prefix="$deps" --libdir=lib \
    no-shared no-tests no-module no-legacy no-engine >"$src.log" 2>&1 &&
    make -j "$jobs" build_libs >>"$src.log" 2>&1 && make install_dev >>"$src.log" 2>&1) ||
    { tail -n 30 "$src.log"; return 1; }
}

build_curl() {
  local src; src="$(fetch_source curl "$(installed_version libcurl4-openssl-dev)")"
  cmake_build "$src" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_GSSAPI=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DZLIB_ROOT="$deps" \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}

build_googletest() {
  local src; src="$(fetch_source googletest "$(installed_version libgtest-dev)")"
  cmake_build "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_cli11() {
  local src; src="$(fetch_source cli11 "$(installed_version libcli11-dev)")"
  cmake_build "$src" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF \
    -DCLI11_PRECOMPILED=OFF -DCLI11_INSTALL=ON
}

# Header only: the headers and a package file are all there is to install.
# When the archive serves no source of it, the headers come from Debian's
# binary package of the same version, which holds them unchanged.
build_tomlplusplus() {
  local headers
  local src
  if src="$(fetch_source tomlplusplus "$(installed_version libtomlplusplus-dev)")"; then
    headers="$src/include/toml++"
  else
    local unpacked="$work/tomlplusplus-deb"
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    (cd "$unpacked" && apt-get -o APT::Sandbox::User=root download -qq libtomlplusplus-dev >/dev/null && dpkg-deb -x ./*.deb .) ||
      { echo "libtomlplusplus-dev could not be fetched either" >&2; return 1; }
    echo "  tomlplusplus from the binary package libtomlplusplus-dev" >&2
    headers="$unpacked/usr/include/toml++"
  fi
  rm -rf "$deps/include/toml++"
  cp -r "$headers" "$deps/include/toml++"
  mkdir -p "$deps/lib/cmake/tomlplusplus"
  cat >"$deps/lib/cmake/tomlplusplus/tomlplusplusConfig.cmake" <<'CONFIG'
if(NOT TARGET tomlplusplus::tomlplusplus)
  get_filename_component(prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
  set_target_properties(tomlplusplus::tomlplusplus PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include")
endif()
CONFIG
}

# Header only, as toml++: nlohmann-json's headers from the installed Debian
# package (the same version the Linux build uses) and a package file.
build_nlohmann_json() {
  [ -f /usr/include/nlohmann/json.hpp ] || { echo "nlohmann-json3-dev is not installed" >&2; return 1; }
  rm -rf "$deps/include/nlohmann"
  cp -r /usr/include/nlohmann "$deps/include/nlohmann"
  mkdir -p "$deps/lib/cmake/nlohmann_json"
  cat >"$deps/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'CONFIG'
if(NOT TARGET nlohmann_json::nlohmann_json)
  get_filename_component(prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include")
endif()
CONFIG
  local version; version="$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | sed 's/-.*//')"
  cat >"$deps/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<CONFIG
set(PACKAGE_VERSION "$version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CONFIG
}

build_cpp_httplib() {
  local src; src="$(fetch_source cpp-httplib "$(installed_version libcpp-httplib-dev)")"
  install -m 644 "$src/httplib.h" "$deps/include/"
  local version; version="$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$src/httplib.h")"
  cat >"$deps/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$deps
Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header only)
Version: $version
Requires: openssl zlib
Cflags: -I\${prefix}/include -DCPPHTTPLIB_OPENSSL_SUPPORT -DCPPHTTPLIB_ZLIB_SUPPORT
Libs: -lws2_32 -lcrypt32 -lcryptui
PC
}

# SQLite's source package is the full tree, not the one-file form: that form
# is made with the build machine's own tools, then compiled for Windows.
build_sqlite3() {
  local src; src="$(fetch_source sqlite3 "$(installed_version libsqlite3-dev)")"
  local native="$src/_native"
  mkdir -p "$native"
  (cd "$native" && "$src/configure" --disable-tcl >"$src.log" 2>&1 && make sqlite3.c >>"$src.log" 2>&1) ||
    { tail -n 30 "$src.log"; return 1; }
  "$triple-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 -c "$native/sqlite3.c" \
    -o "$native/sqlite3.o" >>"$src.log" 2>&1 || { tail -n 30 "$src.log"; return 1; }
  rm -f "$deps/lib/libsqlite3.a"
  "$triple-ar" rcs "$deps/lib/libsqlite3.a" "$native/sqlite3.o"
  install -m 644 "$native/sqlite3.h" "$src/src/sqlite3ext.h" "$deps/include/"
  local version; version="$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$native/sqlite3.h")"
  cat >"$deps/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$deps
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
PC
}

# In dependency order.
libraries=(zlib pcre2 libzip openssl curl googletest cli11 tomlplusplus nlohmann_json cpp_httplib sqlite3)
for lib in "${libraries[@]}"; do
  [ -f "$deps/stamps/$lib" ] && continue
  echo "== windows dependency: $lib"
  start=$SECONDS
  "build_$lib"
  echo "   $lib: $((SECONDS - start)) s"
  touch "$deps/stamps/$lib"
done
rm -rf "$work"
touch "$deps/READY"
