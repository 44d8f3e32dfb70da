# SPDX-License-Identifier: GPL-3.0-or-later
# Each library shows its users its own headers and no others. The headers are
# linked into an include folder of the library's own in the build tree
# (include/<library>/<folder>/<header>), and that folder is the only include
# folder the library gives: a source reaches a header only through a library
# it links, so an include that runs sideways or up a floor does not compile.
#
#   kelvanor_headers(<library> <header>...)
#
# The headers are named relative to the folder of the calling CMakeLists.txt;
# they are included as "<folder>/<header>", the folder being that one's name.
function(kelvanor_headers library)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${CMAKE_BINARY_DIR}/include/${library})
    # A header that left the library leaves its include folder too.
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS ARGN)
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "${library}: no header ${folder}/${header}")
        endif()
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${library} PUBLIC ${root})
endfunction()
