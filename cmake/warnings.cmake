# The warning flags of every target of ours, in one place: included by the main build and by
# the build of the Windows host tools, each of which links the target lumitrox-warnings.
# Warnings are errors in our own code only; system headers stay as they are.
include_guard(GLOBAL)

add_library(lumitrox-warnings INTERFACE)
target_compile_options(lumitrox-warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wno-missing-field-initializers -Werror)
