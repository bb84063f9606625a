# The tests' own home, runtime and scratch directories, in the build tree:
# what the program, Qt, fontconfig, the window managers, the desktop's
# settings daemon and the converter write while the tests run stays there
# and goes with the build tree. Every add_test from here on (tests/,
# bench/) sets them through ENVIRONMENT_MODIFICATION as the test is added
# (CMake before 3.28 sets a test's properties only in the directory that
# adds it); tests/CMakeLists.txt hands DOCKNODES_TEST_ENV to the tests that
# gtest_discover_tests finds.
set(DOCKNODES_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
set(DOCKNODES_TEST_TMP ${CMAKE_BINARY_DIR}/test-tmp)
set(DOCKNODES_TEST_RUNTIME ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${DOCKNODES_TEST_HOME} ${DOCKNODES_TEST_TMP} ${DOCKNODES_TEST_RUNTIME})
# Qt refuses a runtime directory that others may read.
file(CHMOD ${DOCKNODES_TEST_RUNTIME} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(DOCKNODES_TEST_ENV
  HOME=${DOCKNODES_TEST_HOME}
  XDG_RUNTIME_DIR=${DOCKNODES_TEST_RUNTIME}
  TMPDIR=${DOCKNODES_TEST_TMP}
  TEST_TMPDIR=${DOCKNODES_TEST_TMP}
  # The e2e scenarios' Python helpers leave no __pycache__ in the sources.
  PYTHONDONTWRITEBYTECODE=1)
list(TRANSFORM DOCKNODES_TEST_ENV REPLACE "^([^=]*)=" "\\1=set:" OUTPUT_VARIABLE docknodes_test_env_modification)

function(add_test)
  _add_test(${ARGV})
  if(ARGV0 STREQUAL "NAME")
    set_property(TEST ${ARGV1} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${docknodes_test_env_modification})
  endif()
endfunction()
