# What makes a build tree compile in less time: precompiled headers and,
# for the tests, sources compiled several to a unit.
#
# Qt's widget headers (and, in the tests, the test frameworks') are most of
# what a source of ours costs to compile: each target that includes them
# parses them once, into a precompiled header, instead of once per source.
# A source whose options the header was not compiled with (optimised for
# speed where its target is optimised for size) skips it and includes the
# headers itself, as every source does without this; CMake's -Winvalid-pch
# names any other source the compiler could not give it to.
option(DOCKNODES_PCH "Precompile the Qt and test framework headers" ON)

set(docknodes_pch_qt_headers
  <QAccessible> <QApplication> <QEvent> <QImage> <QLineEdit> <QMenu>
  <QPainter> <QPointer> <QPushButton> <QScreen> <QStyle> <QStyleOption>
  <QTextEdit> <QTimer> <QTreeWidget> <QWidget> <QWindow>
  <functional> <memory> <string> <vector>)
set(docknodes_pch_test_headers <QTest> <gtest/gtest.h>)

# docknodes_precompile(<target> [TESTS]): the Qt headers (and with TESTS the
# test frameworks') precompiled for <target>.
function(docknodes_precompile target)
  if(NOT DOCKNODES_PCH)
    return()
  endif()
  set(headers ${docknodes_pch_qt_headers})
  if("TESTS" IN_LIST ARGN)
    list(APPEND headers ${docknodes_pch_test_headers})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# docknodes_precompile_like(<target> <from>): <target> uses the header that
# <from> precompiled (same compiler options; a target of few sources).
function(docknodes_precompile_like target from)
  if(DOCKNODES_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# docknodes_unity(<target> [<source>...]): the test sources of <target>
# compiled four at a time as one, but for the sources named (whose
# file-level names clash with another's): the framework's and Qt's
# templates they use are instantiated and compiled once per four. Only for
# tests: the layer's sources keep their own options (size or speed), which
# a combined source would lose.
#
# A combined source includes the test sources, so GCC takes them for
# headers and warns that their fixtures, in anonymous namespaces as test
# sources keep them, are used by the test classes derived from them
# (-Wsubobject-linkage, a warning about headers).
function(docknodes_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(ARGN)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# docknodes_test_code(<target>...): the tests' own sources compiled at -O1
# in the optimised configurations. What they test, the layer and the
# program, keeps its options; their own code is mostly the frameworks'
# templates, which compile in less time with the lighter optimisation.
function(docknodes_test_code)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
  endforeach()
endfunction()
