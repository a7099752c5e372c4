# Project-wide build rules: language level, warnings, float rules, sanitizers,
# and the brz_library / brz_tests / brz_bench helpers with the rank check.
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

# The libraries' ranks, bottom to top; every library made by brz_library is
# named here. A library may depend only on libraries of a lower rank; the
# libraries of one rank (joined by "|") never depend on each other.
set(BRZ_RANKS
  platform_os|platform_video_simd|platform_movie_writer
  platform_settings|platform_window|platform_audio|platform_video_pipeline|platform_net
  platform_input|platform_video
  platform_movie
  cCore
  engine_base
  engine_audio
  engine_video
  engine_physics
  engine_geometry
  engine_world|engine_input
  engine_physics_scene
  game_script
  game_data
  game_flow
  game_entity
  game_ui
  network
  network_script
  gGame_main
  kit_classes|tools_bfpack|tools_meshbuild|tools_navbuild
  kit|tools_bfdump
  kit_geometry|kit_script|kit_sound|kit_input|kit_sprites|kit_video|kit_movie|kit_nav|kit_net
  kit_world|kit_models|kit_data|kit_flow|tools_demodata
  kit_physics|kit_entity|fuzz_kit|kit_ui|kit_network_script)

set(rank 0)
foreach(entry ${BRZ_RANKS})
  string(REPLACE "|" ";" names "${entry}")
  foreach(library ${names})
    set(BRZ_RANK_OF_${library} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
unset(rank)

function(_brz_check_ranks name)
  set(own "${BRZ_RANK_OF_${name}}")
  if(own STREQUAL "")
    message(FATAL_ERROR "${name}: not in the rank table BRZ_RANKS of cmake/Brz.cmake")
  endif()
  set(refused "")
  foreach(dep ${ARGN})
    set(depRank "${BRZ_RANK_OF_${dep}}")
    if(depRank STREQUAL "")
      message(SEND_ERROR "${name} (rank ${own}) depends on ${dep}, which the rank table does not name")
      set(refused TRUE)
    elseif(NOT depRank LESS own)
      message(SEND_ERROR "${name} (rank ${own}) must not depend on ${dep} (rank ${depRank}): "
                         "a library depends only on lower ranks")
      set(refused TRUE)
    endif()
  endforeach()
  if(refused)
    message(FATAL_ERROR "${name}: dependencies against the rank order")
  endif()
endfunction()

# brz_library(name UNITS a b ... [SOURCES extra.cpp] [DEPS t ...] [SYSTEM_DEPS lib ...])
# Each unit is a .cpp (its header beside it). Units are listed, never globbed.
# Every library is recorded in the global property BRZ_LIBRARIES.
function(brz_library name)
  cmake_parse_arguments(A "" "" "UNITS;SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${name}: unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  _brz_check_ranks(${name} ${A_DEPS})
  list(TRANSFORM A_UNITS APPEND .cpp OUTPUT_VARIABLE srcs)
  list(PREPEND srcs ${A_SOURCES})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_SYSTEM_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY BRZ_LIBRARIES ${name})
endfunction()

# Once every folder is read: one line per library (name, rank, folder, its
# sources) for the include check.
function(_brz_write_library_table)
  get_property(libraries GLOBAL PROPERTY BRZ_LIBRARIES)
  set(lines "")
  foreach(library ${libraries})
    get_target_property(folder ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    string(APPEND lines "${library}\t${BRZ_RANK_OF_${library}}\t${folder}\t${sources}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/libraries.txt "${lines}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _brz_write_library_table)

# Once every folder is read, two link checks over the recorded libraries, each
# an empty program run by CTest:
# - link.<library>, for each engine and game library: the whole library over
#   only what its DEPS name, so that no object of it needs a higher library;
# - one_definition: every library whole, so that a name two libraries define
#   fails the link (the fuzz build checks its own libraries, with its targets).
function(_brz_add_link_checks)
  get_property(libraries GLOBAL PROPERTY BRZ_LIBRARIES)
  set(main ${CMAKE_BINARY_DIR}/link_check_main.cpp)
  file(WRITE ${main} "int main() { return 0; }\n")
  if(NOT BRZ_FUZZ)
    foreach(library ${libraries})
      if(library MATCHES "^(engine|game)_")
        add_executable(link_${library} ${main})
        target_link_libraries(link_${library} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
        add_test(NAME link.${library} COMMAND link_${library})
      endif()
    endforeach()
  endif()
  # Each archive once and whole, then the libraries as usual for what they link
  # themselves (nothing more is taken from them: every object is in already).
  add_executable(one_definition ${main})
  list(TRANSFORM libraries REPLACE "^.+$" "$<TARGET_FILE:\\0>" OUTPUT_VARIABLE archives)
  target_link_libraries(one_definition PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive ${libraries})
  add_test(NAME one_definition COMMAND one_definition)
  # The ThreadSanitizer and fuzz stages build and run only their own targets.
  if(BRZ_TSAN)
    add_dependencies(threaded_tests one_definition)
    set_tests_properties(one_definition PROPERTIES LABELS threaded)
  endif()
  if(TARGET fuzz)
    add_dependencies(fuzz one_definition)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _brz_add_link_checks)

# Test programs with threads of their own join this target and their tests
# carry the label "threaded" (the others "unthreaded"); ./test.sh also runs
# them under ThreadSanitizer, where only the threaded tests are registered.
add_custom_target(threaded_tests)

# brz_tests(name [THREADED] UNITS aTest bTest ... DEPS t ... [THREADED_TESTS "Suite.*:Suite.Name"] [PROCESSORS n]):
# one test program per folder (or per group of long runs). THREADED: every test starts threads; THREADED_TESTS: those the
# GoogleTest filter (positive patterns) names do.
function(brz_tests name)
  cmake_parse_arguments(A "THREADED" "THREADED_TESTS;PROCESSORS" "UNITS;SOURCES;DEPS" ${ARGN})
  list(TRANSFORM A_UNITS APPEND .cpp OUTPUT_VARIABLE srcs)
  list(PREPEND srcs ${A_SOURCES})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # One value per property: test discovery splits every list.
  set(environment ENVIRONMENT SDL_VIDEODRIVER=dummy ENVIRONMENT_MODIFICATION SDL_AUDIODRIVER=set:dummy)
  # PROCESSORS N: each test keeps N of CTest's parallel slots (whole-game runs
  # with their own worker threads), so that a parallel run does not starve them.
  if(A_PROCESSORS)
    list(APPEND environment PROCESSORS ${A_PROCESSORS})
  endif()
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
