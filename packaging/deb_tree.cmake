# SPDX-License-Identifier: MIT
# Run by cpack on the staged tree of the Debian package, after the install and before the package
# is made: the finishing Debian's own packaging tools would do.
set(root "${CPACK_TEMPORARY_DIRECTORY}/usr")
if(NOT EXISTS "${root}/bin/zorven")
  message(FATAL_ERROR "deb_tree: the staged tree holds no usr/bin/zorven")
endif()

# The game goes to /usr/games, Debian's place for games and on its default PATH, so the desktop
# entry still starts it by name. Its sounds and sound module stay where they are: the program
# finds them from its own directory (../share, ../lib) from games/ as from bin/.
file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/bin/zorven" "${root}/games/zorven")
file(GLOB left "${root}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${root}/bin")
endif()

# Debian's package checker is told of the one tag it reports in error (the reason is in the file).
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
configure_file("${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" "${root}/share/lintian/overrides/zorven"
               COPYONLY)

# The modes the package gives do not depend on the builder's umask: directories 0755, and no file
# writable by anyone but its owner.
execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -type f -exec chmod go-w,a+r {} +
                COMMAND_ERROR_IS_FATAL ANY)

# CPack's strip keeps the .comment and .note sections; they go too, as Debian strips its packages
# (a shared object also loses the symbols no one links against).
set(binaries "${root}/games/zorven")
file(GLOB_RECURSE modules "${root}/lib/*.so")
execute_process(
  COMMAND ${CPACK_ZORVEN_STRIP} --remove-section=.comment --remove-section=.note ${binaries}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CPACK_ZORVEN_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
          ${modules}
  COMMAND_ERROR_IS_FATAL ANY)

# The packages of the shared libraries the binaries need, as dpkg-shlibdeps names them. It wants
# an (empty) debian/control in its working directory, kept out of the staged tree, and a DEBIAN
# directory at the top of the tree the binaries are in, removed again before the tree is packed.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(WRITE "${work}/debian/control" "")
file(MAKE_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/DEBIAN")
execute_process(
  COMMAND dpkg-shlibdeps -O ${binaries} ${modules}
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE found
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${CPACK_TEMPORARY_DIRECTORY}/DEBIAN")
string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
if(found STREQUAL "")
  message(FATAL_ERROR "deb_tree: dpkg-shlibdeps found no dependencies")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${found}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
