# Cross toolchain for 64-bit Windows with Debian's mingw-w64 (posix threads, so std::thread and
# std::future work). The Windows libraries it finds come from one prefix: TOLVANE_WINDOWS_PREFIX
# (the cache scripts/windows-toolchain fills); host tools (moc, rcc, lrelease) stay the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)

# The prefix travels to try_compile projects and to the nested configures of Qt's own build.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVANE_WINDOWS_PREFIX)
if(NOT TOLVANE_WINDOWS_PREFIX AND DEFINED ENV{TOLVANE_WINDOWS_PREFIX})
  set(TOLVANE_WINDOWS_PREFIX "$ENV{TOLVANE_WINDOWS_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
if(TOLVANE_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TOLVANE_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

