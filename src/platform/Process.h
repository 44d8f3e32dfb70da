#pragma once

#include "Host.h"

#include <string_view>

namespace kelvanor::platform {

// Starts the program at a drive path with no arguments and no shell, detached:
// the caller never waits for it. Returns 0 or an errno (missing program, not
// executable).
int StartProgram(const Host& host, std::string_view programPath);

// Asks the desktop to open a document with the program associated with its
// type (xdg-open), in the given working directory. No shell, no command line
// built from the name. Returns 0 when the opener was started.
int OpenDocument(const Host& host, std::string_view documentPath,
                 std::string_view workingDirectory);

// Makes a drive path the process's working directory. Returns 0 or an errno.
int SetWorkingDirectory(const Host& host, std::string_view directory);

} // namespace kelvanor::platform
