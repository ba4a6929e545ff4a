# The warning flags of every target of ours, in one place: included by the main build and by
# the build of the Windows host tools, each of which links the target lumitrox-warnings.
# Warnings become errors only where asked (the presets that CI and developers use): a plain
# build with a newer compiler that warns about something new still builds.
include_guard(GLOBAL)

option(LUMITROX_WERROR "Treat warnings in our own code as errors" OFF)

add_library(lumitrox-warnings INTERFACE)
target_compile_options(lumitrox-warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wno-missing-field-initializers
  $<$<BOOL:${LUMITROX_WERROR}>:-Werror>)
