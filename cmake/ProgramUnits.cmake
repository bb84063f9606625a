# Benchmarks and drivers that measure the real program are built from its own
# units; this function is shared by bench/ and, in the sanitizer build, by
# bench/cycles alone.
# A target built from the program's own units (app/Unit1.cpp,
# app/Unit2.cpp, compiled once as docknodes_units) with the forms and resources embedded as app/CMakeLists.txt
# embeds them, so it measures the real Form1 and Form2.
set(docknodes_app_dir ${PROJECT_SOURCE_DIR}/app)
function(docknodes_bench_with_program target)
  add_executable(${target} ${ARGN} $<TARGET_OBJECTS:docknodes_units>)
  target_include_directories(${target} PRIVATE ${docknodes_app_dir})
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,layer_gui>" Qt6::Widgets)
  target_link_options(${target} PRIVATE ${DOCKNODES_PROGRAM_LINK_OPTIONS})
  docknodes_add_form(${target} ${docknodes_app_dir}/Unit1.form)
  docknodes_add_form(${target} ${docknodes_app_dir}/Unit2.form)
  docknodes_embed_resources(${target}
    MANIFEST ${docknodes_app_dir}/res/docknodes.manifest
    MAINICON ${docknodes_app_dir}/res/mainicon.ico)
endfunction()

