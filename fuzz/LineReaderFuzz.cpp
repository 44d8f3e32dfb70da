// SPDX-License-Identifier: GPL-3.0-or-later
// The line reader against a plain splitter: CR LF, a lone CR and a lone LF
// each end one line, bytes after the last line end are one more line, and
// every other byte (NUL too) passes unchanged. A quarter of the inputs are
// placed behind a run of filler bytes so that they straddle the end of the
// reader's buffer, where a CR LF can be torn between two reads and a line can
// outgrow the buffer.
#include "FuzzSupport.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kelvanor;

namespace {

// The reader's buffer size (TextFile.cpp): the first read ends here.
constexpr std::size_t kReaderBuffer = 512 * 1024;

constexpr std::string_view kFile = "C:\\KELVANOR\\LINES.XLT";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchRoot root;
    if (size < 3) {
        return 0;
    }
    std::string bytes;
    std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (data[0] % 4 == 1) {
        // Filler lines up to a few bytes before (or after) the end of the
        // first read; its last line runs on into the input, or ends just
        // before it.
        const std::size_t shift = (static_cast<std::size_t>(data[1]) << 8 | data[2]) % 8192;
        const std::size_t filler = kReaderBuffer + 16 - shift;
        while (bytes.size() < filler) {
            bytes.append(std::min<std::size_t>(1023, filler - bytes.size()), 'x');
            bytes += (data[0] & 4) != 0 ? '\r' : '\n';
        }
        bytes.resize(filler);
    }
    bytes.append(input);
    fuzz::Check(platform::WriteFileBytes(root.host(), kFile, bytes) == 0, "fixture written");

    const std::vector<std::string> expected = fuzz::ReferenceLines(bytes);
    platform::LineReader reader(root.host(), kFile);
    fuzz::Check(reader.isOpen(), "the file opens");
    std::string_view line;
    std::size_t count = 0;
    while (reader.Next(line)) {
        fuzz::Check(count < expected.size(), "no more lines than the text holds", line);
        fuzz::Check(line == expected[count], "each line has its bytes", line);
        ++count;
    }
    fuzz::Check(!reader.failed(), "the read did not fail");
    fuzz::Check(count == expected.size(), "every line is read", input);
    fuzz::Check(!reader.Next(line), "nothing after the end");
    fuzz::Check(platform::CountLines(root.host(), kFile) == static_cast<long long>(count),
                "CountLines counts the lines the reader reads", input);
    return 0;
}
