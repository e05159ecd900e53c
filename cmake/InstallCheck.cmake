# The install test: installs the build into PREFIX, checks where everything
# went, that the installed program loads the installed libraries, and that
# the installed game, started from another folder, reaches its welcome scene
# with its content found under PREFIX.
# Arguments: BUILD_DIR PREFIX BINDIR LIBDIR DATADIR APP.
cmake_minimum_required(VERSION 3.22)

function(fail)
  message(FATAL_ERROR "install check: ${ARGN}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("cmake --install failed (${rc}): ${out}${err}")
endif()

set(program "${PREFIX}/${BINDIR}/game")
set(content "${PREFIX}/${DATADIR}/${APP}")
set(desktop "${PREFIX}/${DATADIR}/applications/${APP}.desktop")
foreach(f "${program}" "${PREFIX}/${LIBDIR}/libvask.so" "${PREFIX}/${LIBDIR}/libkolv.so"
          "${PREFIX}/${LIBDIR}/libvask_purchases_nostorekit.so" "${content}/data/config.plist"
          "${content}/data/gfx/icon.png" "${content}/ldata/en/strings.plist" "${desktop}"
          "${PREFIX}/${DATADIR}/icons/hicolor/256x256/apps/${APP}.png")
  if(NOT EXISTS "${f}")
    fail("missing ${f}")
  endif()
endforeach()

# The desktop entry starts the installed program and names the installed icon.
file(STRINGS "${desktop}" entry)
foreach(line "[Desktop Entry]" "Exec=\"${program}\"" "Icon=${APP}" "Type=Application")
  if(NOT line IN_LIST entry)
    fail("${desktop} lacks the line ${line}: ${entry}")
  endif()
endforeach()

# Every library of the game is the installed one.
execute_process(COMMAND ldd "${program}" OUTPUT_VARIABLE deps RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR deps MATCHES "not found")
  fail("the installed program misses libraries: ${deps}")
endif()
foreach(lib vask kolv vask_purchases_nostorekit)
  string(REGEX MATCH "lib${lib}\\.so => ([^ \t\n]+)" found "${deps}")
  if(NOT found)
    fail("lib${lib}.so is not loaded: ${deps}")
  endif()
  file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
  file(REAL_PATH "${PREFIX}/${LIBDIR}/lib${lib}.so" expected)
  if(NOT loaded STREQUAL expected)
    fail("lib${lib}.so is not loaded from ${PREFIX}/${LIBDIR}: ${deps}")
  endif()
endforeach()

# The installed files name only their own folders in their RUNPATH.
set(FILES "${program}")
foreach(lib vask kolv vask_purchases_nostorekit)
  string(APPEND FILES "|${PREFIX}/${LIBDIR}/lib${lib}.so")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/RunpathCheck.cmake)

# The installed game, started from an empty folder, finds its content under
# the prefix and reaches the welcome scene; it is ended once it logs that (or
# after 60 seconds).
set(elsewhere "${PREFIX}-run")
file(REMOVE_RECURSE "${elsewhere}")
file(MAKE_DIRECTORY "${elsewhere}/home")
set(welcome "WelcomeScene: asking for the first player's name")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XDG_DATA_HOME=${elsewhere}/home" LC_ALL=en_US.UTF-8
                        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
                        bash -c "\"$1\" > game.log 2>&1 & pid=$!
                                 for i in $(seq 600); do
                                   grep -qF \"$2\" game.log && break
                                   kill -0 $pid 2>/dev/null || break
                                   sleep 0.1
                                 done
                                 kill $pid 2>/dev/null; wait $pid; true" check "${program}" "${welcome}"
                WORKING_DIRECTORY "${elsewhere}")
file(READ "${elsewhere}/game.log" log)
file(REMOVE "${elsewhere}/game.log")
foreach(line "dataPaths:" "${content}/ldata/en/" "QZSDLBackend: window icon data/gfx/icon.png"
             "${welcome}")
  string(FIND "${log}" "${line}" at)
  if(at EQUAL -1)
    fail("the installed game did not log \"${line}\":\n${log}")
  endif()
endforeach()
foreach(name data users ${APP})
  if(EXISTS "${elsewhere}/${name}")
    fail("the installed game wrote ${name} into its working folder")
  endif()
endforeach()
file(REMOVE_RECURSE "${elsewhere}" "${PREFIX}")
message(STATUS "install check: ${PREFIX} laid out and the installed game found its content")
