# `cmake --install build --prefix <prefix>` lays the game out as:
#   <prefix>/bin/game
#   <prefix>/lib/libvask.so, libkolv.so, libvask_purchases_nostorekit.so
#   <prefix>/share/OrvennaTavuBelmark/data/, ldata/   (the content)
#   <prefix>/share/applications/OrvennaTavuBelmark.desktop
#   <prefix>/share/icons/hicolor/256x256/apps/OrvennaTavuBelmark.png
# The program finds its libraries through its RPATH (relative to its own
# folder) and its content as "<prefix>/share/OrvennaTavuBelmark/" (DataRoot).
include(GNUInstallDirs)

set(QZ_APP_DIR_NAME OrvennaTavuBelmark)
set(QZ_INSTALL_CONTENT_DIR ${CMAKE_INSTALL_DATADIR}/${QZ_APP_DIR_NAME})
set(QZ_INSTALLED_LIBRARIES vask kolv vask_purchases_nostorekit)

file(RELATIVE_PATH qz_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(game PROPERTIES INSTALL_RPATH "$ORIGIN/${qz_bin_to_lib}")
set_target_properties(${QZ_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
# The game and its libraries carry their installed RUNPATH in the build tree
# too. A build-tree RUNPATH that install rewrites is padded by CMake with
# empty entries, and the loader reads an empty entry as the working folder:
# the game started from a folder holding a "libc.so.6" would load it. So
# the libraries are built where the game's "$ORIGIN/<bin to lib>" finds them
# (<build>/lib beside <build>/src) and nothing is rewritten at install.
cmake_path(ABSOLUTE_PATH qz_bin_to_lib BASE_DIRECTORY ${CMAKE_BINARY_DIR}/src NORMALIZE OUTPUT_VARIABLE qz_build_lib_dir)
set_target_properties(game PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(${QZ_INSTALLED_LIBRARIES} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${qz_build_lib_dir}
                      BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS game RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${QZ_INSTALLED_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/ldata DESTINATION ${QZ_INSTALL_CONTENT_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/gfx/icon_256.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${QZ_APP_DIR_NAME}.png)
# The desktop entry names the installed program by its full path, so it is
# written at install time, when the prefix (--prefix) is known.
install(CODE "
  set(QZ_GAME_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/game\")
  set(QZ_APP_DIR_NAME ${QZ_APP_DIR_NAME})
  set(qz_desktop \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${QZ_APP_DIR_NAME}.desktop\")
  message(STATUS \"Installing: \${qz_desktop}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/game.desktop.in\" \"\${qz_desktop}\" @ONLY)
")

if(QZ_BUILD_TESTS)
  # Installs into a folder of the build tree, checks the layout, and starts
  # the installed game from another folder until it reaches its first scene
  # that needs its content.
  add_test(NAME install_layout
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                   -DBINDIR=${CMAKE_INSTALL_BINDIR} -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                   -DDATADIR=${CMAKE_INSTALL_DATADIR} -DAPP=${QZ_APP_DIR_NAME}
                   -P ${CMAKE_SOURCE_DIR}/cmake/InstallCheck.cmake)
  set_tests_properties(install_layout PROPERTIES LABELS flow TIMEOUT 120)
  # Every program and library of the build names only fixed folders in its
  # RUNPATH: no empty entry, no path relative to the working folder.
  set(qz_runpath_files $<TARGET_FILE:game>)
  foreach(t ${QZ_INSTALLED_LIBRARIES} vask_core_tests game_flow_tests)
    if(TARGET ${t})
      string(APPEND qz_runpath_files "|$<TARGET_FILE:${t}>")
    endif()
  endforeach()
  add_test(NAME runpaths_name_fixed_folders
           COMMAND ${CMAKE_COMMAND} "-DFILES=${qz_runpath_files}" -P ${CMAKE_SOURCE_DIR}/cmake/RunpathCheck.cmake)
  set_tests_properties(runpaths_name_fixed_folders PROPERTIES LABELS flow)
endif()
