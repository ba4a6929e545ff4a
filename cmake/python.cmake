# The Pythons that run the tests' scripts. The scripts need only the standard library, so the
# first python3 on PATH runs them; the few that import packages which apt installs for Debian's
# own Python only (pefile, dbus, gi) run on that one.
include_guard(GLOBAL)

find_program(LUMITROX_PYTHON python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(LUMITROX_DEBIAN_PYTHON /usr/bin/python3)
# The helpers that the scripts share (the private display, the bounded waits), found through
# PYTHONPATH.
set(LUMITROX_PYTHON_HELPERS ${PROJECT_SOURCE_DIR}/scripts)
