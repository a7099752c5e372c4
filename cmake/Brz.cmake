# Project-wide build rules: language level, warnings, float rules, sanitizers,
# and the brz_library / brz_tests / brz_bench helpers with the layer check.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

option(BRZ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BRZ_TSAN "Build with ThreadSanitizer (for the threaded_tests target)" OFF)
set(BRZ_BUILD_DATE "Aug 22 2011" CACHE STRING "Build date reported by the game and checked by saves")
set(BRZ_BUILD_TIME "13:30:20" CACHE STRING "Build time reported by the game and checked by saves")

# Reproducible floating point: SSE2 only, no contraction, never fast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse)
if(BRZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
if(BRZ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The fuzz build: clang only, every library with libFuzzer's coverage and
# both sanitizers; the fuzz targets add libFuzzer itself when they link.
option(BRZ_FUZZ "Build the fuzz targets of fuzz/ (clang only) and nothing of tests/ or bench/" OFF)
if(BRZ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRZ_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # -O1 over the build type's flags: fast enough to search, still easy to debug.
  add_compile_options(-O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

find_package(Threads REQUIRED)
enable_testing()
include(GoogleTest)

# Layer numbers; a dependency may never point to a higher layer.
set(BRZ_LAYER_platform 0)
set(BRZ_LAYER_core 1)
set(BRZ_LAYER_engine 2)
set(BRZ_LAYER_game 3)
set(BRZ_LAYER_network 4)
set(BRZ_LAYER_app 5)
set(BRZ_LAYER_tools 9)

function(_brz_check_layers name layer)
  set(own ${BRZ_LAYER_${layer}})
  if("${own}" STREQUAL "")
    message(FATAL_ERROR "${name}: unknown layer '${layer}'")
  endif()
  set_property(GLOBAL PROPERTY BRZ_LAYER_OF_${name} ${own})
  foreach(dep ${ARGN})
    get_property(depLayer GLOBAL PROPERTY BRZ_LAYER_OF_${dep})
    if(NOT "${depLayer}" STREQUAL "" AND depLayer GREATER own)
      message(FATAL_ERROR "${name} (layer ${layer}) must not depend on ${dep}: it lies in a higher layer")
    endif()
  endforeach()
endfunction()

# brz_library(name LAYER layer UNITS a b ... [SOURCES extra.cpp] [DEPS t ...] [SYSTEM_DEPS lib ...])
# Each unit is a .cpp (its header beside it). Units are listed, never globbed.
function(brz_library name)
  cmake_parse_arguments(A "" "LAYER" "UNITS;SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  list(TRANSFORM A_UNITS APPEND .cpp OUTPUT_VARIABLE srcs)
  list(PREPEND srcs ${A_SOURCES})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_SYSTEM_DEPS} Threads::Threads)
  _brz_check_layers(${name} ${A_LAYER} ${A_DEPS})
endfunction()

# Test programs with threads of their own join this target and their tests
# carry the label "threaded" (the others "unthreaded"); ./test.sh also runs
# them under ThreadSanitizer, where only the threaded tests are registered.
add_custom_target(threaded_tests)

# brz_tests(name [THREADED] UNITS aTest bTest ... DEPS t ... [THREADED_TESTS "Suite.*:Suite.Name"]):
# one test program per folder. THREADED: every test starts threads; THREADED_TESTS: those the
# GoogleTest filter (positive patterns) names do.
function(brz_tests name)
  cmake_parse_arguments(A "THREADED" "THREADED_TESTS" "UNITS;SOURCES;DEPS" ${ARGN})
  list(TRANSFORM A_UNITS APPEND .cpp OUTPUT_VARIABLE srcs)
  list(PREPEND srcs ${A_SOURCES})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # One value per property: test discovery splits every list.
  set(environment ENVIRONMENT SDL_VIDEODRIVER=dummy ENVIRONMENT_MODIFICATION SDL_AUDIODRIVER=set:dummy)
  set(threaded "")
  set(others "*")
  if(A_THREADED)
    set(threaded "*")
    set(others "")
  elseif(A_THREADED_TESTS)
    set(threaded "${A_THREADED_TESTS}")
    set(others "*-${A_THREADED_TESTS}")
  endif()
  if(threaded)
    add_dependencies(threaded_tests ${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_FILTER "${threaded}"
      PROPERTIES ${environment} LABELS threaded)
  endif()
  if(others AND NOT BRZ_TSAN)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_FILTER "${others}"
      PROPERTIES ${environment} LABELS unthreaded)
  endif()
endfunction()

# brz_bench(name UNITS ... DEPS ...): Google Benchmark programs, built by every build.
function(brz_bench name)
  cmake_parse_arguments(A "" "" "UNITS;SOURCES;DEPS" ${ARGN})
  list(TRANSFORM A_UNITS APPEND .cpp OUTPUT_VARIABLE srcs)
  list(PREPEND srcs ${A_SOURCES})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
