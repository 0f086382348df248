# Cross build for 64-bit Windows with mingw-w64's posix thread model (the map
# tool uses std::thread); the third-party libraries built by
# scripts/build-windows-libs live under VANTOREL_WINDOWS_MAP_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
if(NOT DEFINED VANTOREL_WINDOWS_MAP_PREFIX)
  if(DEFINED ENV{VANTOREL_WINDOWS_MAP_PREFIX})
    set(VANTOREL_WINDOWS_MAP_PREFIX $ENV{VANTOREL_WINDOWS_MAP_PREFIX})
  elseif(DEFINED ENV{VANTOREL_DEPS})
    set(VANTOREL_WINDOWS_MAP_PREFIX $ENV{VANTOREL_DEPS}/windows-map/x86_64)
  else()
    set(VANTOREL_WINDOWS_MAP_PREFIX /opt/vantorel-deps/windows-map/x86_64)
  endif()
endif()
# try_compile runs see the variable too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTOREL_WINDOWS_MAP_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VANTOREL_WINDOWS_MAP_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must see only the cross-built .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${VANTOREL_WINDOWS_MAP_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
