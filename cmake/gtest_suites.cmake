# One CTest test per GoogleTest suite of a test runner, for the sanitizer
# build: there every process start costs a few tenths of a second (the
# sanitizers' shadow memory and start-up, the leak check at exit), several
# times what most of these tests take, so each suite runs its tests in one
# process.
# The tests must not depend on running alone: a suite's tests run in turn,
# and a death test still forks a child of its own.
#
# haulvane_gtest_suites(TARGET ENVIRONMENT) in CMakeLists.txt lists the
# runner's suites after each link (as gtest_discover_tests lists its tests);
# this file run as a script (cmake -P) with RUNNER, OUT and ENVIRONMENT does
# the listing and writes the CTest file.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${RUNNER}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${RUNNER} failed (${status}):\n${listing}${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  set(count 0)
  foreach(line IN LISTS lines)
    # A suite's line is its name and a dot, then its tests indented below;
    # typed and parameterised suites add a comment after the dot.
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND content
        "add_test([==[${suite}]==] [==[${RUNNER}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${RUNNER} lists no test suite:\n${listing}")
  endif()
  file(WRITE "${OUT}" "${content}")
  return()
endif()

function(haulvane_gtest_suites target environment)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:${target}> -DOUT=${out}
      -DENVIRONMENT=${environment} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    VERBATIM)
  # Before the first build there is no list: a placeholder test says so.
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(WRITE "${include}"
    "if(EXISTS [==[${out}]==])\n  include([==[${out}]==])\nelse()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()
