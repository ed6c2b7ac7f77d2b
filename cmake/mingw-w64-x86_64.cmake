# Cross-compiling for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix).
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZK4_WITH_QT=OFF
# The posix-thread compilers: std::thread and std::mutex need them (the
# win32-thread ones lack them in g++ 12).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZK4_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZK4_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZK4_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZK4_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the target's tree only, so the
# build machine's GoogleTest or Qt is never linked into a Windows program.
# Programs are looked up on the build machine (compilers, generators): a
# project that wants a program for the target to run asks for it by path.
set(CMAKE_FIND_ROOT_PATH /usr/${ZK4_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread linked in: the programs run from any
# folder (and under Wine) without a DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
