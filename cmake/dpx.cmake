# Helpers shared by every folder of the project.

# Host programs sit at a fixed low address so that the console's memory can be mapped below and
# above them (see docs/architecture.md).
set(DPX_EXE_LINK_OPTIONS -no-pie -Wl,-Ttext-segment=0x0A000000)
set(DPX_MODULE_BASE 0x0D000000)

function(dpx_host_executable target)
  target_link_options(${target} PRIVATE ${DPX_EXE_LINK_OPTIONS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endfunction()

# Sources of a folder group: everything below it but tests, benchmarks and fuzz drivers.
function(dpx_collect_sources dir out)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_(test|bench|fuzz)\\.(cpp|c)$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(dpx_game_library group)
  set(dir ${CMAKE_SOURCE_DIR}/${group})
  dpx_collect_sources(${dir} srcs)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(dpx_${group} STATIC ${srcs})
  target_include_directories(dpx_${group} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(dpx_${group} PUBLIC dpx_platform_headers)
endfunction()

# A tools/ library that every test program links (writers of fixtures).
function(dpx_test_library target)
  set_property(GLOBAL APPEND PROPERTY DPX_TEST_LIBRARIES ${target})
endfunction()

# Reads the ctest labels of a test file from a comment line "// test-labels: a b c".
function(dpx_labels_of file out)
  file(STRINGS ${file} lines REGEX "^// test-labels:" LIMIT_COUNT 1)
  set(labels "")
  if(lines)
    string(REGEX REPLACE "^// test-labels:[ ]*" "" labels "${lines}")
    string(REPLACE " " ";" labels "${labels}")
  endif()
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()

# The test programs' shared image: the game's libraries, the launcher's, the writers of tools/ and
# the platform, each linked in whole, in one shared object. Each test program is a small
# executable at the host programs' address that loads it, linked 8 MB above that address, so that
# the game's code and static data lie below 0x10000000, where the graphics engine reads them (the
# sanitizers' image takes about 83 MB; the module's base, 0x0D000000, leaves it 48). The image is
# built once, where each test program linking the whole game statically took the build trees'
# space and link time.
set(DPX_TEST_IMAGE_BASE 0x0A800000)
function(dpx_test_image)
  get_property(test_libs GLOBAL PROPERTY DPX_TEST_LIBRARIES)
  set(whole dpx_SHARED dpx_CORE dpx_ENGINE dpx_EFFECTS dpx_HUD dpx_SYSTEMS dpx_MOBYS dpx_MOBYSHARED
      dpx_launcher ${test_libs} dpx_json dpx_platform_pic)
  list(REMOVE_DUPLICATES whole)
  add_library(dpx_test_image SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  set(files "")
  foreach(lib ${whole})
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  add_dependencies(dpx_test_image ${whole})
  target_link_options(dpx_test_image PRIVATE -Wl,-Ttext-segment=${DPX_TEST_IMAGE_BASE}
                      -Wl,--whole-archive ${files} -Wl,--no-whole-archive)
  # What the archives above need from the rest (the launcher's archive loader, libpng, zlib, SDL).
  target_link_libraries(dpx_test_image PRIVATE ${whole})
  # Test programs call some of the platform's own libraries directly.
  find_package(PNG REQUIRED)
  find_package(ZLIB REQUIRED)
  target_link_libraries(dpx_test_image INTERFACE dpx_platform_headers Threads::Threads ${CMAKE_DL_LIBS} PNG::PNG ZLIB::ZLIB)
  if(SDL2_FOUND)
    target_link_libraries(dpx_test_image INTERFACE SDL2::SDL2)
  endif()
endfunction()

# One test program per *_test.cpp file, linked with the shared test image (dpx_test_image).
function(dpx_game_tests dir)
  if(NOT EXISTS ${dir})
    return()
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(name ${t} NAME_WE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${t})
    get_filename_component(reldir ${rel} DIRECTORY)
    string(REPLACE "/" "_" prefix "${reldir}")
    set(target ${prefix}_${name})
    add_executable(${target} ${t})
    dpx_image_test_program(${target})
    dpx_labels_of(${t} labels)
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(labels)
      set_tests_properties(${target} PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endfunction()

# A test program of the game: its own code, the test main and the shared test image.
function(dpx_image_test_program target)
  target_link_libraries(${target} PRIVATE dpx_image_test_main dpx_test_image)
  dpx_host_executable(${target})
endfunction()

# CI's smoke run of a benchmark program (label benchsmoke): each of its benchmarks once, for the
# shortest time (one iteration, unless the benchmark sets its own count or time). Timings are not
# checked; a crash, a non-zero status or a benchmark that stops with an error fails it.
function(dpx_benchmark_smoke target)
  add_test(NAME ${target} COMMAND ${target} --benchmark_min_time=0 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${target} PROPERTIES LABELS benchsmoke FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
endfunction()

# One benchmark program per *_bench.cpp file; benchmarks are measured by hand, and ctest only
# runs each once (dpx_benchmark_smoke).
function(dpx_benchmarks dir)
  if(NOT benchmark_FOUND)
    return()
  endif()
  file(GLOB_RECURSE benches CONFIGURE_DEPENDS ${dir}/*_bench.cpp)
  foreach(b ${benches})
    get_filename_component(name ${b} NAME_WE)
    add_executable(${name} ${b})
    get_property(test_libs GLOBAL PROPERTY DPX_TEST_LIBRARIES)
    target_link_libraries(${name} PRIVATE ${test_libs} dpx_game dpx_launcher dpx_platform dpx_bench_main)
    if(ZLIB_FOUND)  # reference codecs that benchmarks compare against
      target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
      target_compile_definitions(${name} PRIVATE DPX_HAVE_ZLIB=1)
    endif()
    dpx_host_executable(${name})
    dpx_benchmark_smoke(${name})
  endforeach()
endfunction()

# The recordings of the demo's busiest stretches that BM_GeDemoFrames replays, written at test
# time from the demo's own data (a ctest fixture, so that ge_bench and the replay check find them
# in build/ge-demo): in the demo, the yard with its water strip, the hazard patch with the turret
# and the explosive crate and the grind ride; in the tour, the weapon ring.
set(DPX_GE_DEMO_FRAMES 200-279,1600-1679,2580-2659)
set(DPX_GE_TOUR_FRAMES 1230-1309)
set(DPX_GE_DEMO_DIR ${CMAKE_BINARY_DIR}/ge-demo)
function(dpx_ge_demo_recording)
  add_test(NAME ge_demo_recording
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -DMKDISC=$<TARGET_FILE:mkdisc> -DLAUNCHER=$<TARGET_FILE:launcher>
            -DWORK=${DPX_GE_DEMO_DIR} -DDEMO_FRAMES=${DPX_GE_DEMO_FRAMES} -DTOUR_FRAMES=${DPX_GE_TOUR_FRAMES}
            -P ${CMAKE_SOURCE_DIR}/bench/record_demo_frames.cmake)
  set_tests_properties(ge_demo_recording PROPERTIES FIXTURES_SETUP ge_demo LABELS "ge;benchsmoke" TIMEOUT 900)
  if(TARGET ge_bench)
    target_compile_definitions(ge_bench PRIVATE DPX_GE_DEMO_DIR="${DPX_GE_DEMO_DIR}")
    set_tests_properties(ge_bench PROPERTIES FIXTURES_REQUIRED ge_demo)
  endif()
  # The replay's pictures on the fast path against the reference path's. It takes the platform
  # from its static library: a replay maps the game module's pages at the module's own address,
  # where a test program's shared image would lie.
  add_executable(bench_ge_replay_test ${CMAKE_SOURCE_DIR}/bench/ge_replay_test.cpp)
  target_link_libraries(bench_ge_replay_test PRIVATE dpx_test_main)
  target_compile_definitions(bench_ge_replay_test PRIVATE DPX_GE_DEMO_DIR="${DPX_GE_DEMO_DIR}")
  dpx_host_executable(bench_ge_replay_test)
  add_test(NAME bench_ge_replay_test COMMAND bench_ge_replay_test WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(bench_ge_replay_test PROPERTIES LABELS "ge;render" FIXTURES_REQUIRED ge_demo TIMEOUT 900)
endfunction()
