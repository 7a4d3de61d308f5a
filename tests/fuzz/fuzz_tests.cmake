# The fuzzers as part of the ordinary build and its tests: a clang build of
# them in fuzz/, seeds made from the demo tune and the test fixtures, and a
# test per fuzzer that runs a bounded number of inputs.
find_program(AURALENS_CLANG NAMES clang clang-14)
find_program(AURALENS_CLANGXX NAMES clang++ clang++-14)
if(NOT AURALENS_CLANG OR NOT AURALENS_CLANGXX)
  message(STATUS "clang not found: no fuzzers")
  return()
endif()

include(ExternalProject)
if(CMAKE_GENERATOR MATCHES "Make")
  # Shares the outer make's jobs.
  set(FUZZ_BUILD $(MAKE) fuzzers)
else()
  cmake_host_system_information(RESULT FUZZ_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
  set(FUZZ_BUILD ${CMAKE_COMMAND} --build <BINARY_DIR> --target fuzzers -j ${FUZZ_JOBS})
endif()
set(FUZZ_FLAGS "-fsanitize=address,undefined -fno-sanitize-recover=undefined")
set(FUZZ_FLAGS "${FUZZ_FLAGS} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer")
ExternalProject_Add(auralens_fuzzers
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  CMAKE_ARGS
    -DCMAKE_C_COMPILER=${AURALENS_CLANG}
    -DCMAKE_CXX_COMPILER=${AURALENS_CLANGXX}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DAURALENS_FUZZERS=ON
    -DCMAKE_C_FLAGS=${FUZZ_FLAGS}
    -DCMAKE_CXX_FLAGS=${FUZZ_FLAGS}
  BUILD_COMMAND ${FUZZ_BUILD}
  INSTALL_COMMAND ""
  BUILD_ALWAYS 1)

add_executable(make-fuzz-seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/make_seeds.cpp)
target_include_directories(make-fuzz-seeds PRIVATE ${CMAKE_SOURCE_DIR})
set(FUZZ_SEEDS ${CMAKE_BINARY_DIR}/fuzz-seeds)
add_custom_command(
  OUTPUT ${FUZZ_SEEDS}/stamp
  COMMAND make-fuzz-seeds ${CMAKE_BINARY_DIR}/auralens-demo.spc ${FUZZ_SEEDS}
  COMMAND ${CMAKE_COMMAND} -E touch ${FUZZ_SEEDS}/stamp
  DEPENDS make-fuzz-seeds auralens-demo-gen
  COMMENT "Writing the fuzzers' seeds"
  VERBATIM)
add_custom_target(auralens_fuzz_seeds ALL DEPENDS ${FUZZ_SEEDS}/stamp)
# The demo tune is made in another folder: a file rule cannot reach it.
add_dependencies(auralens_fuzz_seeds auralens_demo)

# Inputs per test run: the driver targets run 20 batches per input, the
# others are quick.
set(FUZZ_RUNS_driver 1500 CACHE STRING "Inputs for the fuzz_driver test")
set(FUZZ_RUNS_snapshot 1500 CACHE STRING "Inputs for the fuzz_snapshot test")
set(FUZZ_RUNS_tags 20000 CACHE STRING "Inputs for the fuzz_tags test")
set(FUZZ_RUNS_launcher 20000 CACHE STRING "Inputs for the fuzz_launcher test")
set(FUZZ_RUNS_options 20000 CACHE STRING "Inputs for the fuzz_options test")
set(FUZZ_RUNS_notes 5000 CACHE STRING "Inputs for the fuzz_notes test")
set(FUZZ_RUNS_instruments 2000 CACHE STRING "Inputs for the fuzz_instruments test")
foreach(t driver snapshot tags launcher notes instruments options)
  add_test(NAME fuzz_${t}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/run_fuzzer.sh
      ${CMAKE_BINARY_DIR}/fuzz/fuzz_${t} ${FUZZ_SEEDS}/${t} ${CMAKE_BINARY_DIR}/fuzz-work/${t}
      ${FUZZ_RUNS_${t}} ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/${t})
  set_tests_properties(fuzz_${t} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/.ci/lsan.supp")
endforeach()
