// SPDX-License-Identifier: GPL-3.0-or-later
// The saved names of the Safe Area: decoding the encoding of a path gives the
// path back (for every path that holds no « of its own below its drive), and
// encoding the decoding of a name gives the name back (for every name that
// holds no backslash below its drive). A restore from a saved copy of any
// name writes at most the one file its name decodes to, on a drive of the
// system root, and keeps the saved copy whenever it does not.
#include "FuzzSupport.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"
#include "safearea/SafeArea.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kelvanor;

namespace {

constexpr std::string_view kGuillemet = "\xC2\xAB";

std::string_view Below(std::string_view s) {
    return s.substr(std::min<std::size_t>(2, s.size()));
}

// A name that the Safe Area's listing hands out: a host file name that can
// stand in a drive-letter path (no backslash, CR or LF) and is not hidden.
bool IsListedName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name[0] != '.' &&
           name.find_first_of(std::string_view("/\0\\\r\n", 5)) == std::string_view::npos;
}

void CheckRestore(std::string_view savedName) {
    if (!IsListedName(savedName)) {
        return;
    }
    fuzz::ScratchRoot root;
    const std::string saved = SavedCopyPath(savedName);
    fuzz::Check(platform::WriteFileBytes(root.host(), saved, "saved bytes") == 0,
                "a saved copy of this name can be made", savedName);
    const std::vector<std::string> before = root.Files();
    const std::string target = DecodeSavedName(savedName);
    const bool restored = static_cast<bool>(RestoreFromSafeArea(root.host(), savedName));
    const std::vector<std::string> after = root.Files();

    const auto targetHost = root.host().HostPath(target);
    if (!restored) {
        fuzz::Check(after == before, "a refused restore changes nothing", savedName);
        return;
    }
    fuzz::Check(targetHost.has_value(), "a restored file has a drive path", savedName);
    const std::string relative = targetHost->substr(root.path().size() + 1);
    fuzz::Check(relative.starts_with("drives/"), "a restore writes on a drive", relative);
    for (const std::string& file : after) {
        const bool wasThere = std::find(before.begin(), before.end(), file) != before.end();
        fuzz::Check(wasThere || file == relative, "a restore writes only its own target", file);
    }
    fuzz::Check(platform::ReadFileBytes(root.host(), target) == std::string("saved bytes"),
                "the restored file holds the saved bytes", savedName);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string encoded = EncodeSavedName(input);
    const std::string decoded = DecodeSavedName(input);
    if (Below(input).find(kGuillemet) == std::string_view::npos) {
        fuzz::Check(DecodeSavedName(encoded) == input, "decode(encode(path)) is the path", input);
        fuzz::Check(Below(encoded).find('\\') == std::string_view::npos,
                    "a saved name holds no backslash", encoded);
    }
    if (Below(input).find('\\') == std::string_view::npos) {
        fuzz::Check(EncodeSavedName(decoded) == input, "encode(decode(name)) is the name", input);
    }
    CheckRestore(input);
    return 0;
}
