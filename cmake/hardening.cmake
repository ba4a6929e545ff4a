# The Linux build is hardened as Debian builds its own packages (dpkg-buildflags with
# hardening=+all): a strong stack protector, checked format strings, fortified C library
# calls, position-independent programs, and a relocation table made read-only after it is
# resolved, all of it at start (full RELRO, BIND_NOW). For every target of ours, the tests and
# tools included, so that what the tests run is what ships. Fortified calls at level 3 check
# the sizes the compiler learns at run time too, so that the show, whose copies all have such
# sizes, gets checked calls as well. A build with sanitizers goes without FORTIFY: the
# sanitizers check those calls themselves, and the two together hide faults from each other.
include_guard(GLOBAL)

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT LUMITROX_SANITIZERS)
  # Fortified calls need the optimiser: the build types that run it.
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
