// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "platform/Outcome.h"

#include <string>
#include <string_view>
#include <vector>

// The configuration file KELVANOR.INI: install flag, Windows directory and the
// filter table of up to 100 numbered lines "FILTERnn=A,value" (activated) or
// "FILTERnn=D,value" (deactivated). Every operation opens, reads or writes and
// closes the file within one call; failures inside are passed over. All
// searches ignore letter case.

namespace kelvanor {

enum class FilterStatus { All, Activated, Deactivated };

// The whole file, every line followed by CR LF (the last one too).
std::string ReadConfigText(const platform::Host& host, std::string_view path);

// The value behind the first occurrence of `key` ("WINDIR95=", "INSTALL=") up
// to the end of its line, unchanged; "NOT" when the key does not occur.
std::string FindIniValue(std::string_view text, std::string_view key);

// The filter lines in file order, whole and unchanged.
std::vector<std::string> ReadFilterLines(const platform::Host& host, std::string_view path,
                                         FilterStatus status);

// Replaces the file by the text followed by one CR LF, through a temporary file
// renamed over the old one. A rewrite that failed left the old file as it
// was (EACCES for a file made read-only).
platform::Outcome RewriteConfigFile(const platform::Host& host, std::string_view path,
                                    std::string_view text);

// Replaces the file by the initial configuration with this Windows directory.
// Fails as RewriteConfigFile.
platform::Outcome WriteInitialConfiguration(const platform::Host& host, std::string_view path,
                                            std::string_view windowsDir);

// Turns every line holding "INSTALL=" into "INSTALL=X".
void MarkInstallDone(const platform::Host& host, std::string_view path);

// Replaces each filter line by the first entry whose first 8 characters
// ("FILTERnn") name it: a line starting with "FILTERnn" by the entry of that
// name, any other filter line by the first entry whose name occurs in it.
// An entry holding a line end replaces nothing. A read-only file is left as
// it is. Done when the file was rewritten; a file that could not be read
// whole fails with EIO.
platform::Outcome ApplyFilterEntries(const platform::Host& host, std::string_view path,
                                     const std::vector<std::string>& entries);

// Drops the first filter line equal to the entry; every other line keeps its
// place, so a filter that another program added meanwhile stays. Done when
// the file was rewritten; fails as ApplyFilterEntries.
platform::Outcome RemoveFilterLine(const platform::Host& host, std::string_view path,
                                   std::string_view entry);

// Replaces all filter lines by the entries, in the place of the first one;
// an entry holding a line end is not written.
void ReplaceFilterLines(const platform::Host& host, std::string_view path,
                        const std::vector<std::string>& entries);

// Adds one filter line with the lowest free number, in number order. Adds
// nothing for an empty value, a value holding a line end, a value that occurs anywhere in the file,
// a full table or a file that cannot be read; reports nothing.
void AddFilterLine(const platform::Host& host, std::string_view path, std::string_view value,
                   bool activated);

// The 22 filter lines of the initial configuration, in order.
const std::vector<std::string>& InitialFilterLines();

} // namespace kelvanor
