# velmora_add_module(NAME SOURCES file... [LIBRARIES lib...])
#
# An optional part of the program as a loadable module velmora-NAME.so on the
# contract of module/contract.h: built next to the program (the loader looks
# there first), installed to <libdir>/velmora, and packaged with it (see
# velmora_modules below). Only its entry function (extern "C", visibility
# "default") is visible; the static libraries linked into it stay private to
# it, and it resolves everything it uses by itself. Its target is
# velmora_module_NAME.
include(GNUInstallDirs)
function(velmora_add_module name)
  cmake_parse_arguments(MOD "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(target velmora_module_${name})
  add_library(${target} MODULE ${MOD_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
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
  set_property(GLOBAL APPEND PROPERTY VELMORA_MODULES ${target})
endfunction()

# velmora_modules(OUT): every module velmora_add_module defined. Call it at
# the end of the top-level CMakeLists.txt.
function(velmora_modules out)
  get_property(found GLOBAL PROPERTY VELMORA_MODULES)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
