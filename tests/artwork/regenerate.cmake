# Runs the drawing program into OUT_DIR and compares each picture it makes
# with the committed copy in REFERENCE_DIR, byte for byte.
# Usage: cmake -DDRAW=... -DOUT_DIR=... -DREFERENCE_DIR=... -P regenerate.cmake
foreach(var DRAW OUT_DIR REFERENCE_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(COMMAND "${DRAW}" "${OUT_DIR}" RESULT_VARIABLE draw_result)
if(NOT draw_result EQUAL 0)
    message(FATAL_ERROR "lumitrox-draw failed: ${draw_result}")
endif()

set(pictures
    frames/flash-red.bmp
    frames/idle-a.bmp
    frames/idle-b.bmp
    frames/flash-blue.bmp
    frames/silhouette-a.bmp
    frames/silhouette-b.bmp
    lumitrox.ico
)
file(GLOB_RECURSE made RELATIVE "${OUT_DIR}" "${OUT_DIR}/*")
list(SORT made)
set(expected ${pictures})
list(SORT expected)
if(NOT made STREQUAL expected)
    message(FATAL_ERROR "lumitrox-draw wrote [${made}], expected [${expected}]")
endif()

set(mismatched "")
foreach(picture IN LISTS pictures)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT_DIR}/${picture}" "${REFERENCE_DIR}/${picture}"
        RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        list(APPEND mismatched "${picture}")
    endif()
endforeach()
if(mismatched)
    message(FATAL_ERROR "regenerated pictures differ from resources/: ${mismatched}")
endif()
