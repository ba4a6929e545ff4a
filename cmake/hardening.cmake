# The Linux build is hardened as Debian builds its own packages (dpkg-buildflags with
# hardening=+all): a strong stack protector, fortified C library calls, position-independent
# programs, and a read-only relocation table resolved entirely at start (full RELRO, BIND_NOW).
# For every target of ours, the tests and tools included, so that what the tests run is what
# ships. A build with sanitizers goes without FORTIFY: the sanitizers check those calls
# themselves, and the two together hide faults from each other.
include_guard(GLOBAL)

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat
                    -Werror=format-security)
if(NOT LUMITROX_SANITIZERS)
  # Fortified calls need the optimiser; the presets' build types all optimise.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
