// The registry file parser: any content either fails with the line and the reason, or gives a
// tree that the writer writes in the same encoding, line ends and comments, and that file
// reads back as the same tree, and writes again to the same bytes. The content one byte
// shorter (a file cut off, an odd length of UTF-16) is checked the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/RegistryTreeText.h"
#include "platform/registry/RegistryFileParser.h"
#include "platform/registry/RegistryFileWriter.h"

namespace {

using fuzzsupport::Printable;
using fuzzsupport::RegistryFormatText;
using fuzzsupport::RegistryTreeText;
using platform::RegistryFileFormat;
using platform::RegistryFileParser;
using platform::RegistryFileWriter;
using platform::RegistryKey;

constexpr std::u16string_view kRoot = u"HKEY_CURRENT_USER";

// Why a parse failed: a line and its reason, or what was wrong with the encoding.
bool IsExplained(const std::string& error) {
    return error.starts_with("line ") || error == "odd number of bytes in UTF-16 text" ||
           error == "not valid UTF-16 text" || error == "not valid UTF-8 text";
}

void CheckRoundTrip(std::string_view content) {
    RegistryKey root;
    RegistryFileFormat format;
    std::string error;
    if (!RegistryFileParser::Parse(content, kRoot, root, error, format)) {
        LS_FUZZ_CHECK(IsExplained(error), "unexplained failure: " + error);
        return;
    }
    const std::string written = RegistryFileWriter::Write(root, kRoot, format);
    RegistryKey again;
    RegistryFileFormat againFormat;
    LS_FUZZ_CHECK(RegistryFileParser::Parse(written, kRoot, again, error, againFormat),
                  "the written file does not read: " + error + "\nwritten:\n" + Printable(written));
    const std::string tree = RegistryTreeText(root, true);
    const std::string againTree = RegistryTreeText(again, true);
    LS_FUZZ_CHECK(againTree == tree, "the written file reads as another tree\nread:\n" + tree +
                                         "written and read again:\n" + againTree + "written:\n" +
                                         Printable(written));
    LS_FUZZ_CHECK(RegistryFormatText(againFormat) == RegistryFormatText(format),
                  "the written file has another form: " + RegistryFormatText(format) + " became " +
                      RegistryFormatText(againFormat));
    const std::string rewritten = RegistryFileWriter::Write(again, kRoot, againFormat);
    LS_FUZZ_CHECK(rewritten == written, "writing the tree read back gives other bytes:\n" +
                                            Printable(written) + "\nthen\n" + Printable(rewritten));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip(content);
    if (!content.empty()) {
        CheckRoundTrip(content.substr(0, content.size() - 1));
    }
    return 0;
}
