# Run by cpack once it has installed the files into its staging tree, before it builds
# the .deb: Debian keeps games' executables in /usr/games, so the game moves there from
# bin/ (where a plain `cmake --install` puts it).
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(EXISTS "${usr}/bin/torqueline")
  file(MAKE_DIRECTORY "${usr}/games")
  file(RENAME "${usr}/bin/torqueline" "${usr}/games/torqueline")
  file(GLOB left "${usr}/bin/*")
  if(NOT left)
    file(REMOVE_RECURSE "${usr}/bin")
  endif()
endif()
