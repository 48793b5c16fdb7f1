# Shared build rules for the program's libraries and tests.

set(QUORIN_SOURCE_DIR ${CMAKE_SOURCE_DIR})

option(QUORIN_WERROR "Warnings in the program's own code are errors" OFF)
option(QUORIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The fuzz targets of the readers of outside files (fuzz/): a build of its own
# with clang, made by scripts/fuzz; the normal build never has them.
option(QUORIN_FUZZ "Build the libFuzzer targets of the readers (clang only)" OFF)

# Warnings for our own code; vendor headers are included as SYSTEM where needed.
function(quorin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${QUORIN_WERROR}>:-Werror>)
endfunction()

# An optimised build carries line tables only: the file and line of every frame
# in a backtrace or a sanitizer's report, without the full debug information
# of every variable, which costs a third of the compile time. A Debug build
# keeps it all.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

# Under the sanitizers every finding ends the test that meets it; what the
# vendor libraries leak is suppressed by tests/sanitizers/lsan.supp, never
# what our code does.
set(QUORIN_TEST_ENVIRONMENT "")
if(QUORIN_SANITIZE)
  # Line tables are all a sanitizer's report needs; full debug information
  # doubles the compile time of this pass. -O1, the level the sanitizers are
  # made for, compiles in two thirds of the time of -O2.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1 -O1)
  add_link_options(-fsanitize=address,undefined)
  set(sanitizers ${CMAKE_SOURCE_DIR}/tests/sanitizers)
  list(APPEND QUORIN_TEST_ENVIRONMENT
    # LeakSanitizer misreads the dynamic TLS of libraries loaded with dlopen
    # (the Firebird engine) under this glibc and its tracer crashes at exit;
    # leaving __tls_get_addr alone keeps the leak check without that crash.
    "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0"
    "LSAN_OPTIONS=suppressions=${sanitizers}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

if(QUORIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUORIN_FUZZ needs clang (CC=clang CXX=clang++); scripts/fuzz sets it up")
  endif()
  # Every library is instrumented for coverage; only the targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# quorin_library(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One library per source folder; the folder's parent (src/) is the include root,
# so headers are included as "platform/db/Connection.h".
function(quorin_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${QUORIN_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  quorin_warnings(${target})
endfunction()

# How long a test may run. The slowest binaries take some 100 s on a quiet
# machine and four to five times as long when other work shares its
# processors; under the sanitizers each takes up to twice as long again. A
# test that needs longer names its own TIMEOUT, which the sanitizers double
# likewise.
set(quorin_timeout_factor 1)
if(QUORIN_SANITIZE)
  set(quorin_timeout_factor 2)
endif()
math(EXPR quorin_test_timeout "600 * ${quorin_timeout_factor}")

# quorin_test(<target> SOURCES ... DEPS ... [LABELS ...] [TIMEOUT seconds])
# A GoogleTest binary registered with CTest; every test gets the offscreen Qt
# platform and a private Firebird lock folder.
function(quorin_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} quorin_testsupport GTest::gtest GTest::gtest_main GTest::gmock)
  quorin_warnings(${target})
  if(ARG_TIMEOUT)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${quorin_timeout_factor}")
  else()
    set(ARG_TIMEOUT ${quorin_test_timeout})
  endif()
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FIREBIRD_LOCK=${CMAKE_BINARY_DIR}/fblock;QUORIN_SOURCE_DIR=${QUORIN_SOURCE_DIR};${QUORIN_TEST_ENVIRONMENT}")
endfunction()

# Paths of the checkout or the build go on the one source that reads them, never
# on a whole target: ccache rewrites include paths relative to the checkout but
# not the values of definitions, so every source carrying one misses the cache
# in another clone.
function(quorin_source_paths source)
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS ${ARGN})
endfunction()

# The .xls reader that has nothing to do with LibreOffice, for the tests' shared
# office helpers (tests/office/OfficeTestSupport.cpp).
function(quorin_office_support_paths)
  quorin_source_paths(${QUORIN_SOURCE_DIR}/tests/office/OfficeTestSupport.cpp
    QUORIN_XLS_READER="${QUORIN_SOURCE_DIR}/tests/office/read_xls.py")
endfunction()
