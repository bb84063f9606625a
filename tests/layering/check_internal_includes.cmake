# Fails when a file of the layer's internal side includes a public header of
# the layer other than the value types. The arrow between the two halves
# runs one way: the public controls, forms and application use the internal
# classes, and the internal classes know the public side only by its values
# (rectangles, colours, fonts) and by forward declarations.
#
#   cmake -DINTERNAL_DIR=<dir> -DPUBLIC_DIR=<dir> -P check_internal_includes.cmake
#
# An include is caught whether it names the header by its path from the
# include folder ("gui/Forms.h", <gui/Forms.h>), relative to the file
# ("../Forms.h") or bare ("Forms.h", found beside the public headers only).
cmake_minimum_required(VERSION 3.20)

if(NOT INTERNAL_DIR OR NOT PUBLIC_DIR)
  message(FATAL_ERROR "usage: cmake -DINTERNAL_DIR=<dir> -DPUBLIC_DIR=<dir> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# The public headers internal code may include: the value types.
set(allowed "Graphics.h")

file(GLOB public_headers RELATIVE "${PUBLIC_DIR}" "${PUBLIC_DIR}/*.h")
file(GLOB_RECURSE internal_files "${INTERNAL_DIR}/*.h" "${INTERNAL_DIR}/*.cpp")
if(NOT internal_files)
  message(FATAL_ERROR "no source files under ${INTERNAL_DIR}")
endif()

set(violations "")
foreach(file IN LISTS internal_files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(file_dir "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" included "${line}")
    set(public_name "")
    if(included MATCHES "^gui/([^/]+)$")
      set(public_name "${CMAKE_MATCH_1}")
    elseif(included MATCHES "^\\.\\./")
      get_filename_component(resolved "${file_dir}/${included}" ABSOLUTE)
      get_filename_component(resolved_dir "${resolved}" DIRECTORY)
      get_filename_component(public_abs "${PUBLIC_DIR}" ABSOLUTE)
      if(resolved_dir STREQUAL public_abs)
        get_filename_component(public_name "${resolved}" NAME)
      endif()
    elseif(NOT included MATCHES "/" AND NOT EXISTS "${file_dir}/${included}")
      if(included IN_LIST public_headers)
        set(public_name "${included}")
      endif()
    endif()
    if(public_name AND NOT public_name IN_LIST allowed)
      file(RELATIVE_PATH shown "${INTERNAL_DIR}" "${file}")
      string(APPEND violations "  ${shown}: #include \"${included}\"\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "internal files include public headers other than the value types (${allowed}):\n"
                      "${violations}"
                      "Give internal code what it needs through a value type, a forward declaration "
                      "or a handler the public side installs.")
endif()
list(LENGTH internal_files count)
message(STATUS "${count} internal files include no public header but ${allowed}")
