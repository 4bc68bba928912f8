# Installs the daily timer's systemd user units (the --user-data folder's and
# the templates for any folder), run by `cmake --install` (and
# CPack) with the prefix it installs to, so that the place and the program's
# path are those of this install, whatever prefix the build was configured
# for: lib/systemd/user under a system prefix (/usr, /usr/local), and
# share/systemd/user under a prefix in the installing user's home (~/.local),
# the only place systemd looks for user units there; ExecStart names the
# installed program by its absolute path. DESTDIR is honoured, and both files
# go into the install manifest. The service is filled in where it is
# installed, so an install writes nothing into the build folder (which a
# `sudo make install` would leave to root).
# Set before: VELMORA_UNIT_SOURCE_DIR (the units' sources), VELMORA_BINDIR and
# VELMORA_DATADIR (as GNUInstallDirs gives them: relative to the prefix, or
# absolute).

function(velmora_under_prefix dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

velmora_under_prefix("${VELMORA_BINDIR}" CMAKE_INSTALL_FULL_BINDIR)
velmora_under_prefix("${VELMORA_DATADIR}" velmora_datadir)
set(velmora_unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
# Under the home folder (compared as text, so no character of its name is
# taken for a pattern).
string(REGEX REPLACE "/+$" "" velmora_home "$ENV{HOME}")
if(NOT velmora_home STREQUAL "")
  string(FIND "${CMAKE_INSTALL_PREFIX}/" "${velmora_home}/" velmora_at)
  if(velmora_at EQUAL 0)
    set(velmora_unit_dir "${velmora_datadir}/systemd/user")
  endif()
endif()
# The units of the --user-data folder, and the templates whose instance is
# any folder's escaped path (velmora-fetch@.service, velmora-fetch@.timer).
foreach(velmora_unit velmora-fetch velmora-fetch@)
  file(INSTALL "${VELMORA_UNIT_SOURCE_DIR}/${velmora_unit}.timer" DESTINATION "${velmora_unit_dir}")
  set(velmora_service "${velmora_unit_dir}/${velmora_unit}.service")
  message(STATUS "Installing: $ENV{DESTDIR}${velmora_service}")
  configure_file("${VELMORA_UNIT_SOURCE_DIR}/${velmora_unit}.service.in" "$ENV{DESTDIR}${velmora_service}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${velmora_service}")
endforeach()
