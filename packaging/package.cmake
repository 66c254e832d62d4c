# SPDX-License-Identifier: MIT
# The Debian package of the installed game (cpack -G DEB in the build directory). Its dependencies
# are Debian's package names: the shared libraries' packages as dpkg-shlibdeps finds them, and the
# Japanese font without which every text would be drawn as empty boxes. deb_tree.cmake finishes
# the staged tree before it is packed: the game moves to usr/games, the binaries lose what strip
# keeps, and the dependencies are found.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorven)
set(CPACK_PACKAGE_VENDOR "ZORVEN maintainers")
set(CPACK_PACKAGE_CONTACT "ZORVEN maintainers <maintainers@zorven.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small card race for one to three players")
# The extended description: lines under 80 columns, paragraphs apart by a line holding ".".
set(CPACK_PACKAGE_DESCRIPTION [[
ZORVEN is a small desktop card race for one to three players, each a person
at the mouse or the computer. Every turn each player plays one speed card
from a hand of eight: the card changes the player's speed, and the player
moves on by the average of the old and the new speed. After the last turn
the one who stopped closest to the goal, without running past it, wins.
.
A progress graph shows every player's position turn by turn, and a character
editor gives each seat its own lines and sounds, saved in plain-text
character data files. All texts are Japanese.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
# On a Wayland session the toolkit then runs the game on Wayland, the platform that plays a whole
# game under every compositor tested (README, "Desktops"); without it, through the compositor's
# X server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# dpkg-shlibdeps runs in deb_tree.cmake: CPack's own run of it would also give the package
# maintainer scripts that call ldconfig, for any shared object under usr/lib, and the sound module
# is a private one that ldconfig has no business with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_ZORVEN_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_tree.cmake)
# The same source gives the same package: time stamps from SOURCE_DATE_EPOCH (the caller's, else
# the last commit's, else the changelog's), owners root/root and the members in name order (as
# cpack writes them), the directories 0755 and nothing writable but by the owner (deb_tree.cmake).
set(CPACK_ZORVEN_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
include(CPack)
