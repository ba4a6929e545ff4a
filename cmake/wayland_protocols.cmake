# Client code for Wayland protocols, generated at build time by wayland-scanner from the
# protocol files that Debian's packages ship: wayland-protocols (WAYLAND_PROTOCOLS_DIR) and
# plasma-wayland-protocols (PLASMA_WAYLAND_PROTOCOLS_DIR).
# Included by each folder that uses it: the variables are the including folder's own.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::WAYLAND_CLIENT)
  pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
endif()
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_package(PlasmaWaylandProtocols REQUIRED)
if(NOT WAYLAND_SCANNER OR NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-scanner or wayland-protocols is missing (tools/install-deps.sh installs them)")
endif()

# Adds the client header <name>-client-protocol.h and the interfaces' code of the protocol
# file `xml` to `target`, and the header's folder to its include path.
function(lumitrox_wayland_protocol target name xml)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  set(header ${dir}/${name}-client-protocol.h)
  set(code ${dir}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml}
    COMMENT "Generating the Wayland client code of ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${code})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
