# Embedding resources in a target: binary forms made from .form files at
# build time, and any other files as they are. All of a target's resources
# go into one generated .cpp that registers them before main runs, so the
# calls below may come in any order.
#
#   docknodes_add_form(<target> <file.form> [NAME <resource-name>])
#     Converts the form with formconv at build time. The resource name
#     defaults to the upper-case class name of the root object (TFORM2 for
#     `object Form2: TForm2`), read from the file when CMake configures.
#
#   docknodes_embed_resources(<target> <name> <file> [<name> <file> ...])
#     Embeds files byte for byte under the given names.
#
# The target must link layer_core (RegisterResources). Relative paths are
# taken from the calling directory. The generated source is rebuilt when an
# input file, the list of resources or this file changes.
#
# Sections: functions for CMakeLists files; the generator, which is this same
# file run as a script (cmake -P) at build time.

if(NOT CMAKE_SCRIPT_MODE_FILE)
include_guard(GLOBAL)

set(_DOCKNODES_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(_DOCKNODES_LAYER_DIR ${CMAKE_CURRENT_LIST_DIR}/../layer)

# ---- functions for CMakeLists files --------------------------------------------
function(docknodes_add_form target form)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "NAME" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "docknodes_add_form: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(form ${form} ABSOLUTE)
  if(NOT ARG_NAME)
    # The class name is read now; a renamed class needs a reconfigure, which
    # the CONFIGURE_DEPENDS below triggers.
    file(STRINGS ${form} header LIMIT_COUNT 1 REGEX "^[ \t]*(object|inherited|inline)[ \t]")
    if(NOT header MATCHES "^[ \t]*[A-Za-z]+[ \t]+([A-Za-z0-9_.]*[ \t]*:[ \t]*)?([A-Za-z_][A-Za-z0-9_.]*)")
      message(FATAL_ERROR "docknodes_add_form: no root object in ${form}; pass NAME")
    endif()
    string(TOUPPER "${CMAKE_MATCH_2}" ARG_NAME)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${form})
  endif()

  get_filename_component(stem ${form} NAME_WE)
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources/${stem}.bin)
  add_custom_command(
    OUTPUT ${binary}
    COMMAND formconv to-binary ${form} ${binary}
    DEPENDS formconv ${form}
    COMMENT "Converting form ${stem}.form to ${ARG_NAME}"
    VERBATIM)
  docknodes_embed_resources(${target} ${ARG_NAME} ${binary})
endfunction()

function(docknodes_embed_resources target)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "docknodes_embed_resources: expected pairs of <name> <file>")
  endif()
  while(pairs)
    list(POP_FRONT pairs name file)
    get_filename_component(file ${file} ABSOLUTE)
    set_property(TARGET ${target} APPEND PROPERTY DOCKNODES_RESOURCE_NAMES ${name})
    set_property(TARGET ${target} APPEND PROPERTY DOCKNODES_RESOURCE_FILES ${file})
  endwhile()

  # One generator per target, run when the directory is done so that it
  # sees every resource added to the target.
  get_property(scheduled TARGET ${target} PROPERTY DOCKNODES_RESOURCES_SCHEDULED)
  if(NOT scheduled)
    set_property(TARGET ${target} PROPERTY DOCKNODES_RESOURCES_SCHEDULED ON)
    # DEFER evaluates its arguments when the call runs, so the target name is
    # baked in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _docknodes_generate_resources [[${target}]])")
  endif()
endfunction()

function(_docknodes_generate_resources target)
  get_property(names TARGET ${target} PROPERTY DOCKNODES_RESOURCE_NAMES)
  get_property(files TARGET ${target} PROPERTY DOCKNODES_RESOURCE_FILES)
  list(LENGTH names count)
  math(EXPR last "${count} - 1")
  set(listing "")
  foreach(i RANGE ${last})
    list(GET names ${i} name)
    list(GET files ${i} file)
    string(APPEND listing "${name}\n${file}\n")
  endforeach()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(list_file ${dir}/resources.txt)
  set(source ${dir}/${target}_resources.cpp)
  # Written only when it changes, so an unchanged list rebuilds nothing.
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${listing}" @ONLY)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DLIST_FILE=${list_file} -DOUTPUT=${source} -P ${_DOCKNODES_EMBED_SCRIPT}
    DEPENDS ${files} ${list_file} ${_DOCKNODES_EMBED_SCRIPT}
    COMMENT "Embedding resources in ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} TARGET_DIRECTORY ${target}
    PROPERTIES INCLUDE_DIRECTORIES ${_DOCKNODES_LAYER_DIR})
endfunction()

return()
endif()

# ---- the generator: cmake -DLIST_FILE=... -DOUTPUT=... -P EmbedResources.cmake
file(STRINGS ${LIST_FILE} lines)
set(arrays "")
set(entries "")
set(index 0)
while(lines)
  list(POP_FRONT lines name file)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  if(size EQUAL 0)
    set(bytes "0")
  else()
    # Sixteen bytes to a line keeps the generated file readable in a diff.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # (CMake's regular expressions have no {n} repeat.)
    string(REPEAT "0x..," 16 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  endif()
  string(APPEND arrays "// ${file}\nconst std::uint8_t kResource${index}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND entries "    {\"${name}\", kResource${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endwhile()

file(WRITE ${OUTPUT}.tmp
"// Generated by cmake/EmbedResources.cmake at build time; edits are lost.
#include \"core/Resources.h\"

namespace {

${arrays}const ResourceEntry kEntries[] = {
${entries}};

// Registering from a static initializer in the target's own sources means
// the table is always linked in and ready before main runs.
[[maybe_unused]] const bool kRegistered = (RegisterResources(kEntries), true);

} // namespace
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
