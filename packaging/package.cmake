# The Debian package of the installed game (cpack -G DEB in the build directory). Its dependencies
# are Debian's package names: the shared libraries' packages as dpkg-shlibdeps finds them, and the
# Japanese font without which every text would be drawn as empty boxes.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorven)
set(CPACK_PACKAGE_VENDOR "ZORVEN maintainers")
set(CPACK_PACKAGE_CONTACT "ZORVEN maintainers <maintainers@zorven.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small card race for one to three players")
set(CPACK_PACKAGE_DESCRIPTION "One to three seats, people or the computer, race with speed cards \
over a fixed number of turns; the one who stops closest to the goal wins. All texts are Japanese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_STRIP_FILES ON)
include(CPack)
