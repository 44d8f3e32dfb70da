#pragma once

#include "platform/Host.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The Safe Area: the flat directory C:\KELVANOR\SaveArea in which the save
// commands keep a copy of a found file before it is deleted. A saved copy's
// name carries its source's full path, so the directory listing is the Safe
// Area's whole state.

namespace kelvanor {

// The saved name of a source path: its first two characters one code higher
// (C: becomes D;), every later backslash turned into « (U+00AB, stored as the
// UTF-8 bytes C2 AB). C:\WINDOWS\TEMP\A.TMP -> D;«WINDOWS«TEMP«A.TMP.
std::string EncodeSavedName(std::string_view path);

// The source path of a saved name: the first two characters one code lower,
// every later « a backslash (also a « that the source path held itself).
std::string DecodeSavedName(std::string_view savedName);

// C:\KELVANOR\SaveArea\ followed by the saved name.
std::string SavedCopyPath(std::string_view savedName);

// Makes sure the Safe Area directory exists before a save: creates it when it
// is not there (a failure is passed over; the saves then fail).
void EnsureSafeArea(const platform::Host& host);

// Copies a found file into the Safe Area under its saved name. The copy holds
// the source's bytes, permissions and modification time; it is written under
// a temporary name and renamed over an older copy of the same source only once
// it is complete, so a failed save keeps the older copy. A symbolic link is
// not copied, nor a file whose saved name would not lead back to its path.
// True when the copy succeeded.
bool SaveToSafeArea(const platform::Host& host, std::string_view path);

// Puts a saved copy back at the path its name carries and, when that worked,
// deletes the saved copy. Refused (false, saved copy kept) when a read-only
// file stands at the target, when a folder on the way is missing (none is
// created) or when the copy fails; a failed restore leaves the target as it
// was. True when the file was restored.
bool RestoreFromSafeArea(const platform::Host& host, std::string_view savedName);

// Deletes one saved copy with ForceDelete. True when it was deleted.
bool DeleteSavedCopy(const platform::Host& host, std::string_view savedName);

// The saved names of the ordinary files in the Safe Area (no directories, no
// hidden files), as they are stored, in the order the directory lists them.
// Empty when the Safe Area is missing.
std::vector<std::string> ListSafeArea(const platform::Host& host);
// The same names handed to `visit` one by one, without gathering them.
void ForEachSavedName(const platform::Host& host,
                      const std::function<void(std::string_view)>& visit);

// Is there an ordinary file in the Safe Area (pattern C:\KELVANOR\SaveArea\*.*)?
bool SafeAreaHasFiles(const platform::Host& host);

} // namespace kelvanor
