# Build conventions shared by every folder.

# Warnings on, and fatal, for our own code; program text is CP932.  Clang
# knows no execution character set but UTF-8, so its builds (warnings, the
# sanitizers, fuzzing) keep their literals in UTF-8: the programs that ship
# are built with GCC.
function(qor_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fexec-charset=CP932)
  endif()
endfunction()

# Shared libraries must resolve every symbol against what they link.  Clang
# links its sanitizer runtimes into programs only, so in its sanitizer
# builds a library leaves the runtime's symbols to the program.
set(QOR_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_BUILD_TYPE MATCHES "^(Asan|Tsan)$")
  set(QOR_NO_UNDEFINED "")
endif()

# A deliverable shared library or plug-in, named as the deliverable
# (NAME.so in the install folder); only QOR_EXPORT symbols are visible.
# Every symbol must resolve against what it links, so a module that links
# only the base cannot lean on the display of the program that loads it.
function(qor_module target output_name)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${output_name}
    SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE qorplatform)
  target_link_options(${target} PRIVATE ${QOR_NO_UNDEFINED})
  qor_compile_options(${target})
endfunction()

# The test programs of threads and their waits (queues, cross-thread
# messages, timers, the socket watcher, the core's receive thread): their
# cases carry the label "threads", and the target qor_thread_tests builds
# them alone, for the ThreadSanitizer build (backlog_tests: the backlog loader;
# capture_log_tests: the capture log's writer thread).
set(QOR_THREAD_TEST_PROGRAMS platform_tests core_tests testsupport_tests backlog_tests
  capture_log_tests)

# The test programs' precompiled header: GoogleTest's header, the bulk of
# every test object's compile, made once (qor_test_pch) and taken by every
# test program.  GCC takes it whatever a program's own definitions; Clang
# only with the definitions it was made with, so with Clang each program
# makes its own.  ccache keeps objects compiled with it only when told to
# pass over the header's definitions and time macros.
set(QOR_TEST_LAUNCHER "")
if(QOR_CCACHE)
  set(QOR_TEST_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${QOR_CCACHE})
endif()
function(qor_test_plain_sources_unprecompiled target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(options MATCHES "-fexec-charset=UTF-8")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

function(qor_test_precompiled_header target)
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${QOR_TEST_LAUNCHER}")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
    return()
  endif()
  # Position-independent code as Qt asks of the programs that link it
  # (-fPIC), in every test program, so that they compile alike.
  target_compile_options(${target} PRIVATE -fPIC)
  if(NOT TARGET qor_test_pch)
    # A program, as the test programs are, so that it is compiled with
    # their flags.
    add_executable(qor_test_pch EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    target_link_libraries(qor_test_pch PRIVATE GTest::gtest Threads::Threads)
    qor_compile_options(qor_test_pch)
    target_compile_options(qor_test_pch PRIVATE -fPIC)
    target_precompile_headers(qor_test_pch PRIVATE <gtest/gtest.h>)
    set_target_properties(qor_test_pch PROPERTIES
      CXX_COMPILER_LAUNCHER "${QOR_TEST_LAUNCHER}"
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
  target_precompile_headers(${target} REUSE_FROM qor_test_pch)
  # Once the folder has set its sources' options: those compiled with the
  # plain character set (qor_plain_charset, or set by hand) go without it.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL qor_test_plain_sources_unprecompiled [[${target}]])")
  # With the header precompiled, GCC 12 reports its std::string false
  # positives (a literal joined to a string: an overlapping or oversized
  # memcpy, bugs 105329 and 105651; see qor_gcc12_silence) at -O2 too, in
  # the test programs, which take -Wno- for them with GCC 12 alone.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# A test program: GoogleTest cases registered with CTest one by one.
#   qor_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [PROPERTIES ...])
function(qor_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(name IN_LIST QOR_THREAD_TEST_PROGRAMS)
    list(APPEND T_PROPERTIES LABELS threads)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} qorplatform GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QOR_BIN_DIR}")
  qor_compile_options(${name})
  qor_test_precompiled_header(${name})
  target_compile_definitions(${name} PRIVATE
    QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QOR_BIN_DIR="${QOR_BIN_DIR}"
    QOR_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QOR_BIN_DIR=${QOR_BIN_DIR}" TIMEOUT 300 ${T_PROPERTIES})
endfunction()

# Sources without Japanese literals that include headers the CP932
# execution character set cannot compile (<chrono> has a micro sign):
#   qor_plain_charset(src/a.cpp src/b.cpp)
# They compile without the test programs' precompiled header, which is
# made with the CP932 execution character set.
function(qor_plain_charset)
  set_property(SOURCE ${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    APPEND PROPERTY COMPILE_OPTIONS "-fexec-charset=UTF-8")
  set_property(SOURCE ${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTY SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# GCC 12's optimiser, at -O3, reports faults inside the standard library
# where our code is sound: an overlapping memcpy (-Wrestrict) in std::string
# when it inlines a literal joined to a string ("#" + text) or assigned to
# one (GCC bugs 105329, 105651), and a memmove past the end or from an
# empty region (-Warray-bounds, -Wstringop-overread) in std::vector's insert
# of a range at the end of a vector.  The sources where they fire, listed
# in the top CMakeLists.txt, take -Wno-WARNING in Release builds by GCC 12
# alone; other build types, compilers and versions keep the warning.
#   qor_gcc12_silence(WARNING FOLDER a.cpp b.cpp)   (FOLDER of the target)
function(qor_gcc12_silence warning folder)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/${folder}/)
    set_property(SOURCE ${ARGN} DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}
      APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Release>:-Wno-${warning}>)
  endif()
endfunction()
