# SPDX-License-Identifier: GPL-3.0-or-later
# One target carries the warning flags and the sanitizer switches; every
# library, program and test links it.
add_library(kelvanor_warnings INTERFACE)
target_compile_options(kelvanor_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                   -Wnon-virtual-dtor -Wold-style-cast)
target_compile_definitions(kelvanor_warnings INTERFACE QT_NO_CONTEXTLESS_CONNECT)
if(KELVANOR_WERROR)
    target_compile_options(kelvanor_warnings INTERFACE -Werror)
endif()
if(KELVANOR_SANITIZE)
    target_compile_options(kelvanor_warnings INTERFACE -fsanitize=address,undefined
                                                       -fno-omit-frame-pointer
                                                       -fno-sanitize-recover=undefined)
    target_link_options(kelvanor_warnings INTERFACE -fsanitize=address,undefined)
endif()
