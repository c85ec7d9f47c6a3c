# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers. The posix flavour is the
# one whose libstdc++ has std::thread, std::mutex and std::condition_variable (through
# winpthreads), which the engine's workers use.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Used for the project itself and for the libraries that scripts/windows-deps.sh builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)
# "AMD64" is what Windows itself reports; libjpeg-turbo picks its x86-64 SIMD from it.
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(LUMORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMORA_MINGW_TRIPLET}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Headers and libraries come only from the MinGW-w64 tree (and from the exact paths the
# dependency script hands over), never from the Linux system; programs run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMORA_MINGW_TRIPLET})
# The Windows Qt that scripts/windows-qt.sh built, for the window program.
if(LUMORA_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LUMORA_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first, so that a found zlib or pthread is never an import library of a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# One self-contained .exe: no libgcc, libstdc++ or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
