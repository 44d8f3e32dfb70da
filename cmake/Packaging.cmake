# SPDX-License-Identifier: GPL-3.0-or-later
# The version the command-line programs report with --version.
target_compile_definitions(kelvanor-scan PRIVATE KELVANOR_VERSION="${PROJECT_VERSION}")
if(KELVANOR_ENGINE_ONLY)
    return()
endif()
target_compile_definitions(kelvanor-setup PRIVATE KELVANOR_VERSION="${PROJECT_VERSION}")

# Installation for the Debian package (cpack -G DEB): the programs that
# kelvanor-setup installs from under lib/zr-kelvanor, with setup beside them
# and the pictures and documents where setup looks for them; the launcher, the desktop's files and the
# manual pages in their usual places. Tests and benchmarks are not installed.
set(KELVANOR_PACKAGE zr-kelvanor)
set(KELVANOR_LIBDIR lib/${KELVANOR_PACKAGE})
set(KELVANOR_METAINFO_ID org.kelvanor.zrkelvanor)
set(KELVANOR_DESKTOP_ID kelvanor.desktop)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Everything setup copies into C:\KELVANOR and C:\WINDOWS, setup itself, and
# the command-line scan.
install(TARGETS ZRKELVA UNINST kelvanor-notice kelvanor-wspace kelvanor-start kelvanor-scandisk
                kelvanor-defrag kelvanor-setup kelvanor-scan
        RUNTIME DESTINATION ${KELVANOR_LIBDIR}/bin)
# The pictures and documents are data for every architecture: they live in
# share/zr-kelvanor, and lib/zr-kelvanor/share links there for setup.
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/pictures ${CMAKE_BINARY_DIR}/share/docs
        DESTINATION share/${KELVANOR_PACKAGE})
file(MAKE_DIRECTORY ${generated}/lib)
file(CREATE_LINK ../../share/${KELVANOR_PACKAGE} ${generated}/lib/share SYMBOLIC)
install(FILES ${generated}/lib/share DESTINATION ${KELVANOR_LIBDIR})

configure_file(${packaging}/zr-kelvanor.in ${generated}/zr-kelvanor @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${generated}/zr-kelvanor DESTINATION bin)
foreach(program kelvanor-setup kelvanor-scan)
    file(CREATE_LINK ../${KELVANOR_LIBDIR}/bin/${program} ${generated}/${program} SYMBOLIC)
    install(FILES ${generated}/${program} DESTINATION bin)
endforeach()

# The menu entry has the desktop-file ID of the entry setup writes for the
# user, which replaces it in the user's menu.
install(FILES ${packaging}/${KELVANOR_DESKTOP_ID} DESTINATION share/applications)
configure_file(${packaging}/${KELVANOR_METAINFO_ID}.metainfo.xml.in
               ${generated}/${KELVANOR_METAINFO_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${KELVANOR_METAINFO_ID}.metainfo.xml DESTINATION share/metainfo)
install(CODE "set(KELVANOR_PICTURES_DIR \"${CMAKE_BINARY_DIR}/share/pictures\")")
install(SCRIPT ${packaging}/InstallIcons.cmake)

# Manual pages and the changelog, compressed as Debian wants them (no name or
# time stamp in the gzip header).
find_program(KELVANOR_GZIP gzip REQUIRED)
set(compressed)
foreach(page zr-kelvanor kelvanor-setup kelvanor-scan)
    configure_file(${packaging}/${page}.1.in ${generated}/${page}.1 @ONLY)
    list(APPEND compressed ${page}.1)
endforeach()
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
list(APPEND compressed changelog)
set(outputs)
foreach(name IN LISTS compressed)
    add_custom_command(
        OUTPUT ${generated}/${name}.gz
        COMMAND ${KELVANOR_GZIP} -9nc ${name} > ${name}.gz
        DEPENDS ${generated}/${name}
        WORKING_DIRECTORY ${generated}
        VERBATIM)
    list(APPEND outputs ${generated}/${name}.gz)
endforeach()
add_custom_target(kelvanor_packaging_docs ALL DEPENDS ${outputs})
foreach(page zr-kelvanor kelvanor-setup kelvanor-scan)
    install(FILES ${generated}/${page}.1.gz DESTINATION share/man/man1)
endforeach()
install(FILES ${generated}/changelog.gz ${packaging}/copyright
        DESTINATION share/doc/${KELVANOR_PACKAGE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KELVANOR_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VENDOR "ZR Kelvanor maintainers")
set(CPACK_PACKAGE_CONTACT
    "ZR Kelvanor maintainers <maintainers@users.noreply.c-seed-2efd0afc.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk cleaner for temporary, empty and obsolete files")
set(CPACK_PACKAGE_DESCRIPTION
    "ZR Kelvanor v 2.0 - Disk Manager picks a drive and scans it; the files that
the active filters select (temporary files, empty files, backup copies, the
browser cache ...) are listed in a results window, from where they can be
inspected, deleted, or saved into the Safe Area first and restored later.

Each user gets a system root under ~/.local/share/kelvanor, made by the
zr-kelvanor launcher at the first start: the user's configuration, work files,
saved trees and Safe Area, with links to the packaged programs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop's opener and its type database for the help file, the readme
# and the found files, and a font for the windows. No program to open them
# with: the user's desktop has its own (a browser picked by apt from the
# providers of www-browser could be any).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, shared-mime-info, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
# lintian finds no error or warning. Its informational tags that stay:
# hardening-no-bindnow and hardening-no-fortify-functions (the build uses the
# project's own flags, not dpkg-buildflags), binary-has-unneeded-section
# .comment (plain strip keeps it), spelling-error-in-binary "successfuly" (the
# filters-restored notice's wording) and
# package-contains-documentation-outside-usr-share-doc (the help page and the
# readme are the program's own documents, which setup copies into C:\KELVANOR).
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
