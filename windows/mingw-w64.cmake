# Cross build for 64-bit Windows with Debian's mingw-w64. The "-posix"
# compilers are the ones whose C++ library has std::thread and std::mutex.
# The static libraries the core needs are looked up only in the dependency
# folder (LANSHAN_WINDOWS_DEPS, made by windows/build_deps.sh) and in
# mingw-w64's own sysroot, never among the Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT LANSHAN_WINDOWS_DEPS AND DEFINED ENV{LANSHAN_WINDOWS_DEPS})
  set(LANSHAN_WINDOWS_DEPS $ENV{LANSHAN_WINDOWS_DEPS})
endif()
# try_compile projects read this file again; hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LANSHAN_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${LANSHAN_WINDOWS_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${LANSHAN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(LANSHAN_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${LANSHAN_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Test programs are run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
