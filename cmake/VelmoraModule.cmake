# velmora_add_module(NAME SOURCES file... [LIBRARIES lib...])
#
# An optional part of the program as a loadable module velmora-NAME.so: built
# next to the program (the loader looks there first), installed to
# <libdir>/velmora, and packaged with it (as is any MODULE library named
# velmora-*, see velmora_modules below). Only its factory functions (extern
# "C", visibility "default") are visible; the static libraries linked into it
# stay private to it.
include(GNUInstallDirs)
function(velmora_add_module name)
  cmake_parse_arguments(MOD "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(target velmora_module_${name})
  add_library(${target} MODULE ${MOD_SOURCES})
  target_link_libraries(${target} PRIVATE ${MOD_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME velmora-${name}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  # Sanitizer runtimes come from the program, so only a plain build can insist
  # that the module resolves everything it uses by itself.
  if(NOT VELMORA_SANITIZE AND NOT VELMORA_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# velmora_modules(OUT): every module of the project, found by convention: a
# MODULE library whose file is named velmora-*.so, wherever and however it was
# defined. Call it at the end of the top-level CMakeLists.txt.
function(velmora_modules out)
  set(found)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(name ${target} OUTPUT_NAME)
      if(type STREQUAL "MODULE_LIBRARY" AND name MATCHES "^velmora-")
        list(APPEND found ${target})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
