# Fails when a file of the layer's internal side includes a public header of
# the layer other than the value types, when a source lies loose in the
# internal folder rather than in one of its subfolders, or when a subfolder
# includes a later one. The arrows run one way: the public controls, forms
# and application use the internal classes, and the internal classes know
# the public side only by its values (rectangles, colours, fonts) and by
# forward declarations; inside, the subfolders stand in the order
#
#   platform <- frame <- window <- accessibility
#
# and a file includes from its own folder and the ones before it only (the
# docked frame knows no window, the window no accessible object).
#
#   cmake -DINTERNAL_DIR=<dir> -DPUBLIC_DIR=<dir> -P check_internal_includes.cmake
#
# An include is caught whether it names the header by its path from the
# include folder ("gui/Forms.h", <gui/Forms.h>, "gui/internal/frame/X.h"),
# relative to the file ("../Forms.h", "../window/X.h") or bare ("Forms.h",
# found beside the public headers only).
cmake_minimum_required(VERSION 3.20)

if(NOT INTERNAL_DIR OR NOT PUBLIC_DIR)
  message(FATAL_ERROR "usage: cmake -DINTERNAL_DIR=<dir> -DPUBLIC_DIR=<dir> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# The public headers internal code may include: the value types.
set(allowed "Graphics.h")
# The subfolders, each allowed to include itself and those before it.
set(folders platform frame window accessibility)

file(GLOB public_headers RELATIVE "${PUBLIC_DIR}" "${PUBLIC_DIR}/*.h")
file(GLOB_RECURSE internal_files "${INTERNAL_DIR}/*.h" "${INTERNAL_DIR}/*.cpp")
if(NOT internal_files)
  message(FATAL_ERROR "no source files under ${INTERNAL_DIR}")
endif()

get_filename_component(internal_abs "${INTERNAL_DIR}" ABSOLUTE)

# folder_of(<out> <path>): the subfolder of internal/ that holds <path>
# (absolute), its index in the order, or -1 for none (a loose file, or one
# outside internal/).
function(folder_of out path)
  set(index -1)
  file(RELATIVE_PATH rel "${internal_abs}" "${path}")
  if(rel MATCHES "^([^/.][^/]*)/")
    list(FIND folders "${CMAKE_MATCH_1}" index)
  endif()
  set(${out} ${index} PARENT_SCOPE)
endfunction()

set(violations "")
set(loose "")
set(wrong_way "")
foreach(file IN LISTS internal_files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(file_dir "${file}" DIRECTORY)
  file(RELATIVE_PATH shown "${INTERNAL_DIR}" "${file}")
  folder_of(own "${file}")
  if(own LESS 0)
    string(APPEND loose "  ${shown}\n")
  endif()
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
      string(APPEND violations "  ${shown}: #include \"${included}\"\n")
    endif()
    # An internal header: the folder it lies in comes no later than this one's.
    set(internal_target "")
    if(included MATCHES "^gui/internal/(.+)$")
      set(internal_target "${internal_abs}/${CMAKE_MATCH_1}")
    elseif(included MATCHES "^\\.\\./" OR (NOT included MATCHES "/" AND EXISTS "${file_dir}/${included}"))
      get_filename_component(internal_target "${file_dir}/${included}" ABSOLUTE)
      string(FIND "${internal_target}" "${internal_abs}/" at)
      if(NOT at EQUAL 0)
        set(internal_target "")
      endif()
    endif()
    if(internal_target AND own GREATER_EQUAL 0)
      folder_of(theirs "${internal_target}")
      if(theirs LESS 0)
        string(APPEND wrong_way "  ${shown}: #include \"${included}\" (in no subfolder)\n")
      elseif(theirs GREATER own)
        list(GET folders ${own} from)
        list(GET folders ${theirs} to)
        string(APPEND wrong_way "  ${shown}: #include \"${included}\" (${from} includes ${to})\n")
      endif()
    endif()
  endforeach()
endforeach()

list(JOIN folders " <- " order)
if(loose)
  message(SEND_ERROR "internal sources lie outside the subfolders (${order}):\n${loose}"
                     "Put each into the subfolder of its group.")
endif()
if(wrong_way)
  message(SEND_ERROR "internal includes run the wrong way (the order is ${order}; a folder includes "
                     "itself and those before it):\n${wrong_way}"
                     "Move what both need into the earlier folder, or turn the call round through a "
                     "callback the later one installs.")
endif()

if(violations)
  message(FATAL_ERROR "internal files include public headers other than the value types (${allowed}):\n"
                      "${violations}"
                      "Give internal code what it needs through a value type, a forward declaration "
                      "or a handler the public side installs.")
endif()
list(LENGTH internal_files count)
if(loose OR wrong_way)
  message(FATAL_ERROR "internal includes break the folder rule")
endif()
message(STATUS "${count} internal files include no public header but ${allowed}, each in its "
               "subfolder, the includes running ${order}")
