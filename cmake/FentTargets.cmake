# Source lists by folder: every .cpp that is not a test (*_test.cpp).
function(fent_glob_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(fent_glob_sources_recursive out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# A static library; a folder without sources yet still gives a linkable target.
function(fent_add_library name)
  set(sources ${ARGN})
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

function(fent_make_test_target name tests)
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  if(FENT_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN} fent_testsupport GTest::gtest GTest::gtest_main GTest::gmock)
  # Each test carries its program's name as a label, so a run can pick
  # programs (ctest -L).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900 LABELS ${name}
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# One test program per folder, from the *_test.cpp files beside the code.
function(fent_add_tests name dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  fent_make_test_target(${name} "${tests}" ${ARGN})
endfunction()

function(fent_add_tests_recursive name dir)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  fent_make_test_target(${name} "${tests}" ${ARGN})
endfunction()
