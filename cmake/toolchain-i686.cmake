# The deliverable: a PE32 DLL for both Windows families.
# The win32 thread model: the posix one links winpthread, which imports
# functions that neither Windows 95 nor Windows NT 4.0 has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages only for this target: the build machine's own (a Linux GoogleTest,
# say) would link nothing here.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
