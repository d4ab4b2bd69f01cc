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

# One test program per *_test.cpp file, linked with the game's libraries and the platform layer.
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
    # Writer libraries of tools/ that tests build their fixtures with (see dpx_test_library).
    get_property(test_libs GLOBAL PROPERTY DPX_TEST_LIBRARIES)
    target_link_libraries(${target} PRIVATE ${test_libs} dpx_game dpx_launcher dpx_platform dpx_test_main)
    dpx_host_executable(${target})
    dpx_labels_of(${t} labels)
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(labels)
      set_tests_properties(${target} PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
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
