# Cross-building the Windows client on Debian with mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
#   cmake --preset windows && cmake --build build/windows && ctest --test-dir build/windows
#
# The posix flavour of the compiler is the one whose libstdc++ has std::thread and std::mutex
# (on winpthreads). The C++ runtime, libgcc and winpthreads are linked statically, so that
# veltrum.exe is one executable that needs nothing beside it but system DLLs (and ICU's, see
# cmake/windows.cmake).
set(VELTRUM_MINGW_TRIPLET x86_64-w64-mingw32)

# On a Windows machine (the hosted runner of .github/workflows/windows.yml, with MSYS2's
# MinGW-w64) the same preset builds natively: the compiler is the machine's own and the build's
# programs run as they are, without Wine.
if(CMAKE_HOST_WIN32)
    set(CMAKE_C_COMPILER ${VELTRUM_MINGW_TRIPLET}-gcc)
    set(CMAKE_CXX_COMPILER ${VELTRUM_MINGW_TRIPLET}-g++)
    set(CMAKE_RC_COMPILER windres)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
    return()
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER ${VELTRUM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTRUM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTRUM_MINGW_TRIPLET}-windres)

# Libraries and headers come from the target's own root only; programs (python3, node, dotnet)
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELTRUM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take libstdc++, libgcc and libwinpthread from their archives; the
# system DLLs are still reached through their import libraries, which are archives too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
