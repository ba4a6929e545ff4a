# Run by the install rules: writes the desktop entry with the path of the program in the hosts'
# folder under this install's prefix, which is known only when the install runs (the package's
# /usr, or --prefix). Given: lumitrox_entry_template, and lumitrox_entry_dir and
# lumitrox_saver_dir, each relative to the prefix or absolute.
cmake_path(ABSOLUTE_PATH lumitrox_saver_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE saver_dir)
cmake_path(ABSOLUTE_PATH lumitrox_entry_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE entry_dir)
set(saver_program "${saver_dir}/lumitrox")
set(entry "$ENV{DESTDIR}${entry_dir}/lumitrox.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${lumitrox_entry_template}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
