# The program's version, written here and nowhere else. The build takes it for project(), the
# Windows module's version record and image version, the Debian package and the manual page;
# scripts ask for the text people read with: cmake -P cmake/version.cmake
set(LUMITROX_VERSION_MAJOR 1)
set(LUMITROX_VERSION_MINOR 0)
# The day this version was released, for the software centres' list of releases; the change log
# (dist/changelog) carries the same day in its newest entry.
set(LUMITROX_RELEASE_DATE 2026-12-13)

set(LUMITROX_VERSION ${LUMITROX_VERSION_MAJOR}.${LUMITROX_VERSION_MINOR})
# As people read it, the minor number always in two digits: 1.00, 1.05, 1.10.
if(LUMITROX_VERSION_MINOR LESS 10)
  set(LUMITROX_VERSION_TEXT ${LUMITROX_VERSION_MAJOR}.0${LUMITROX_VERSION_MINOR})
else()
  set(LUMITROX_VERSION_TEXT ${LUMITROX_VERSION})
endif()

# The version for the C++ sources, as resources/version.h under the include root `root`.
function(lumitrox_write_version_header root)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../resources/version.h.in ${root}/resources/version.h @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${LUMITROX_VERSION_TEXT})
endif()
