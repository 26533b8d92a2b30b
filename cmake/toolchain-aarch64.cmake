# Cross build for ARM64 with Debian's aarch64 toolchain; tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
find_program(QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
# The loader and the C library must come from the same glibc build. The
# ARM64 library packages (scripts/packages-arm64.txt) bring the multiarch
# glibc (/lib/ld-linux-aarch64.so.1 + /lib/aarch64-linux-gnu), which the
# test binaries' libraries link against; pairing it with the cross
# toolchain's own loader under /usr/aarch64-linux-gnu (a different Debian
# build of the same version) makes every pthread_create hang under qemu.
# So the emulator's prefix is the multiarch root.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64};-L;/)
