# Initial cache of the fuzz build (cmake -C fuzz/config.cmake): clang with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in a build type
# of its own so no other configuration's flags change.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE Fuzz CACHE STRING "")
set(QOR_FUZZ ON CACHE BOOL "")
set(QOR_BUILD_BENCH OFF CACHE BOOL "")
set(QOR_FUZZ_FLAGS
    "-O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_FUZZ "${QOR_FUZZ_FLAGS}" CACHE STRING "")
set(CMAKE_CXX_FLAGS_FUZZ "${QOR_FUZZ_FLAGS}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined" CACHE STRING "")
set(CMAKE_SHARED_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined" CACHE STRING "")
set(CMAKE_MODULE_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined" CACHE STRING "")
