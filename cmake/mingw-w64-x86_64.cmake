# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers of the posix thread model (the
# one whose std::thread and std::mutex work). The compiler's runtime (libgcc, libstdc++,
# winpthread) is linked in statically, so the programs need no DLL of the compiler beside them.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#         -DCMAKE_FIND_ROOT_PATH="<prefix>;..."   (libraries built by scripts/build-windows-deps)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLOR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLOR_MINGW_TRIPLET}-windres)
# The "-posix" suffix hides the tool prefix from CMake's guess.
set(CMAKE_AR ${QUILLOR_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUILLOR_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${QUILLOR_MINGW_TRIPLET}-strip CACHE FILEPATH "")

# -static takes the static winpthread too; the Windows system libraries stay import libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Libraries and headers come only from the cross compiler's own tree and the prefixes given on the
# command line, never from the build machine's /usr.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QUILLOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib comes from libz-mingw-w64-dev, which has both forms; the static one keeps zlib1.dll away.
set(ZLIB_USE_STATIC_LIBS ON)
