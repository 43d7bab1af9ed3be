# Helpers that every module and test directory uses, so that all targets share
# one layout, one set of flags and the same precompiled headers.
include_guard(GLOBAL)
include(GoogleTest)

# Checked builds. The flags go to every target alike, the precompiled headers
# included, since gcc only accepts a precompiled header built with the flags
# of the file that uses it.
if(ORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORVANE_FUZZ needs clang, whose libFuzzer drives the fuzz targets (see scripts/fuzz.sh)")
    endif()
    set(ORVANE_SANITIZE ON)
    # Debian 12's libstdc++ hides std::expected from clang, so the fuzzing
    # build uses LLVM's own standard library.
    add_compile_options(-stdlib=libc++)
    add_link_options(-stdlib=libc++)
    # Every library gets the coverage feedback the fuzzer steers by; only the
    # fuzz targets link libFuzzer's main (orvane_fuzz_target).
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(ORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    # The programs' own dlclose (cmake/sanitizers) must be the one every
    # library calls.
    add_link_options(-fsanitize=address,undefined -Wl,--export-dynamic-symbol=dlclose)
endif()

# Standard headers that almost every translation unit pulls in. Parsing them
# once per build instead of once per file is most of what keeps a clean build
# short on a two-core machine. Library headers stay out: their targets carry
# compile definitions, and a precompiled header is only used when the
# definitions it was built with are present in the user too.
set(ORVANE_PCH_HEADERS
    <algorithm>
    <array>
    <chrono>
    <cstdint>
    <expected>
    <filesystem>
    <functional>
    <map>
    <memory>
    <optional>
    <span>
    <string>
    <string_view>
    <unordered_map>
    <utility>
    <variant>
    <vector>
)

# gmock stays out: no test uses it, and every test file would load it.
set(ORVANE_TEST_PCH_HEADERS
    ${ORVANE_PCH_HEADERS}
    <gtest/gtest.h>
)

# The precompiled headers are built by targets of their own, once, and every
# other target reuses them (REUSE_FROM) rather than building its own copy.
file(CONFIGURE
    OUTPUT "${CMAKE_BINARY_DIR}/orvane_pch/empty.cpp"
    CONTENT "// Intentionally empty: the target exists to build a precompiled header.\n")

add_library(orvane_pch OBJECT "${CMAKE_BINARY_DIR}/orvane_pch/empty.cpp")
target_precompile_headers(orvane_pch PRIVATE ${ORVANE_PCH_HEADERS})

# Tests exercise the libraries as they are built; their own code (fixtures,
# tables, Boost and JSON clients) compiles noticeably faster at -O1 and runs
# just as well. The precompiled header must be built with the same level to
# be usable.
set(ORVANE_TEST_COMPILE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo>:-O1>)

add_library(orvane_test_pch OBJECT "${CMAKE_BINARY_DIR}/orvane_pch/empty.cpp")
target_link_libraries(orvane_test_pch PRIVATE GTest::gtest GTest::gmock)
target_compile_options(orvane_test_pch PRIVATE ${ORVANE_TEST_COMPILE_OPTIONS})
target_precompile_headers(orvane_test_pch PRIVATE ${ORVANE_TEST_PCH_HEADERS})

# Benchmarks are built only on request (`make bench`), through this target.
add_custom_target(benches)

# Fuzz targets (fuzzing builds only) are built through this one.
if(ORVANE_FUZZ)
    add_custom_target(fuzz_targets)
endif()

# orvane_module(NAME SOURCES <files...> [DEPS <targets...>] [PUBLIC_DEPS <targets...>])
#
# Static library orvane_<NAME> (alias orvane::<NAME>). Headers are included
# relative to engine/src, e.g. "common/result.hpp".
function(orvane_module NAME)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "orvane_module(${NAME}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "orvane_module(${NAME}): SOURCES is required")
    endif()

    set(target orvane_${NAME})
    add_library(${target} STATIC ${ARG_SOURCES})
    add_library(orvane::${NAME} ALIAS ${target})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/engine/src")
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} PUBLIC ${ARG_PUBLIC_DEPS})
    target_precompile_headers(${target} REUSE_FROM orvane_pch)
endfunction()

# orvane_test(NAME [SERIAL] SOURCES <files...> [DEPS <targets...>])
#
# SERIAL: the cases measure real time (playback against a clock), so they run
# alone rather than beside tests that load every core.
#
# Test executable test_<NAME>; its cases are listed to CTest when CTest runs
# (PRE_TEST), so building does not have to run every test binary.
function(orvane_test NAME)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "SERIAL" "" "SOURCES;DEPS")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "orvane_test(${NAME}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "orvane_test(${NAME}): SOURCES is required")
    endif()

    set(target test_${NAME})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock ${ARG_DEPS})
    # Shared test helpers are included as "support/…".
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/engine/tests")
    target_compile_options(${target} PRIVATE ${ORVANE_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${target} REUSE_FROM orvane_test_pch)
    # A hung test must fail on its own rather than use up the whole CI run.
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        # Listing a binary's cases is quick, but on a loaded two-core machine
        # the default 5 s can pass before a large binary has even started.
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 RUN_SERIAL ${ARG_SERIAL})
endfunction()

# orvane_bench(NAME SOURCES <files...> [DEPS <targets...>])
#
# Google Benchmark executable bench_<NAME>, built by `make bench` only.
function(orvane_bench NAME)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPS")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "orvane_bench(${NAME}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    find_package(benchmark REQUIRED)

    set(target bench_${NAME})
    add_executable(${target} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE benchmark::benchmark_main ${ARG_DEPS})
    target_precompile_headers(${target} REUSE_FROM orvane_pch)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    add_dependencies(benches ${target})
endfunction()

# orvane_fuzz_target(NAME SOURCES <files...> [DEPS <targets...>])
#
# libFuzzer executable NAME, defined in fuzzing builds only (ORVANE_FUZZ);
# scripts/fuzz.sh builds and runs every one of them.
function(orvane_fuzz_target NAME)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPS")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "orvane_fuzz_target(${NAME}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ORVANE_FUZZ)
        return()
    endif()
    add_executable(${NAME} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    # Debian builds clang's libFuzzer runtime against libstdc++, so it is
    # linked beside libc++ (their symbols live in different namespaces). It is
    # named by file because the driver turns -lstdc++ into -lc++ here.
    target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} -l:libstdc++.so.6)
    target_link_options(${NAME} PRIVATE -fsanitize=fuzzer)
    target_precompile_headers(${NAME} REUSE_FROM orvane_pch)
    set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    add_dependencies(fuzz_targets ${NAME})
endfunction()

# In checked builds, every program carries the sanitizers' default options
# (the suppression files among them), so a test, CTest's listing of its
# cases and any engine a test starts report alike without the environment
# being set; ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS still override
# them. Called once, after every directory has defined its targets.
function(orvane_add_sanitizer_defaults)
    if(NOT ORVANE_SANITIZE)
        return()
    endif()
    set(defaults "${CMAKE_BINARY_DIR}/orvane_sanitizers/sanitizer_defaults.cpp")
    set(ORVANE_SANITIZER_FOLDER "${CMAKE_SOURCE_DIR}/cmake/sanitizers")
    configure_file("${CMAKE_SOURCE_DIR}/cmake/sanitizers/sanitizer_defaults.cpp.in" "${defaults}" @ONLY)

    set(directories "${CMAKE_SOURCE_DIR}")
    while(directories)
        list(POP_FRONT directories directory)
        get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
        list(APPEND directories ${subdirectories})
        get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                target_sources(${target} PRIVATE "${defaults}")
            endif()
        endforeach()
    endwhile()
endfunction()
