# SPDX-License-Identifier: GPL-3.0-or-later
# Run at install time: puts every program icon the pictures give
# (kelvanor*.png in KELVANOR_PICTURES_DIR) into the hicolor theme as
# zr-kelvanor.png, in the folder of its size read from the PNG header, and
# the scalable one (kelvanor.svg) as scalable/apps/zr-kelvanor.svg.
file(GLOB icons "${KELVANOR_PICTURES_DIR}/kelvanor*.png")
if(NOT icons)
    message(FATAL_ERROR "No program icon in ${KELVANOR_PICTURES_DIR}: build the pictures first")
endif()
foreach(icon IN LISTS icons)
    # Width and height are the big-endian words at bytes 16 and 20 of the IHDR chunk.
    file(READ "${icon}" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 width)
    string(SUBSTRING "${header}" 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT width EQUAL height)
        message(FATAL_ERROR "${icon} is ${width}x${height}; a theme icon must be square")
    endif()
    file(INSTALL "${icon}"
         DESTINATION "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/${width}x${width}/apps"
         RENAME zr-kelvanor.png
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(INSTALL "${KELVANOR_PICTURES_DIR}/kelvanor.svg"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/scalable/apps"
     RENAME zr-kelvanor.svg
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
