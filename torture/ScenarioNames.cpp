/*
 * Draws titles, file names, extensions and document bytes from the scenario's ScenarioRandom, so a
 * seed gives the same ones on each run. RecordTitle picks words from a fixed list, LocalFileName
 * fits a title to a file system, and DocumentBytes fills a unique header line out to a drawn size.
 */
#include "torture/ScenarioNames.h"

#include <algorithm>
#include <vector>

namespace torture {
namespace {

// Pick indexes this list, so changing its order or length changes the titles of every seeded
// scenario.
const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = {
        "Plan",
        "Budget",
        "minutes",
        "Report 2024",
        "draft",
        "Notes",
        "x",
        // Non-ASCII: accents, other scripts, a character outside the BMP, a combining mark,
        // right to left.
        "\xC3\x9C"
        "berblick",
        "caf\xC3\xA9",
        "Stra\xC3\x9F"
        "e",
        "\xE6\x97\xA5\xE6\x9C\xAC",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
        "\xF0\x9F\x98\x80",
        "a\xCC\x81",
        "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA",
        // Awkward for paths, URLs, queries, JSON and shells.
        "a&b",
        "#1",
        "50%",
        "%20",
        "a+b",
        "semi;colon",
        "comma,",
        "it's",
        "\"quoted\"",
        "c:d",
        "why?",
        "star*",
        "<tag>",
        "pipe|",
        "back\\slash",
        "a/b",
        "..",
        "~",
        "$HOME",
        "`tick`",
        "[x]",
        "{y}",
        "=",
        "tab\tin",
        ".hidden",
        "end.",
    };
    return words;
}

}  // namespace

std::string RecordTitle(ScenarioRandom& random, const KindSet& kinds) {
    std::string title = random.Pick(Words());
    // Below(3) gives 0 to 2 more words: a draw of 2 makes three words.
    for (auto more = random.Below(3); more > 0; --more) {
        title += " " + random.Pick(Words());
    }
    if (!Has(kinds, Kind::QuoteNames)) {
        std::replace(title.begin(), title.end(), '"', '\'');  // the same draws either way
    }
    return title;
}

std::string Extension(ScenarioRandom& random) {
    static const std::vector<std::string> extensions = {"txt", "txt",  "csv", "md",
                                                        "pdf", "docx", "bin"};
    // 5% get none, then 3% of the rest get "tar.gz"; "txt" is listed twice, so it comes twice as
    // often as each other extension.
    if (random.Chance(5)) {
        return "";
    }
    if (random.Chance(3)) {
        return "tar.gz";
    }
    return random.Pick(extensions);
}

std::string LocalFileName(ScenarioRandom& random, const KindSet& kinds,
                          const std::string& extension) {
    std::string name = RecordTitle(random, kinds);
    for (char& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    // A name that is "." or "..", or starts with the host's prefix, gets a leading "_": ".."
    // becomes "_..".
    if (name == "." || name == ".." || name.starts_with(".kivo")) {
        name.insert(0, "_");
    }
    // Without a draw of its own, so that the other kinds draw the same either way.
    if (Has(kinds, Kind::ServiceTitles) && name.size() % 3 == 0) {
        name = " " + name + " ";  // a title the service stores trimmed
    }
    return extension.empty() ? name : name + "." + extension;
}

std::string DocumentBytes(ScenarioRandom& random, const std::string& tag, int serial) {
    std::string bytes = tag + " #" + std::to_string(serial) + "\n";
    const auto band = random.Below(100);
    // size is the whole length, header included: 70% under 2,000 bytes, 20% 2,000 to 63,999, 8%
    // 64,000 to 399,999, 2% 1,000,000 to 2,499,999. A size below the header's length adds nothing.
    const std::size_t size = band < 70   ? random.Below(2000)
                             : band < 90 ? 2000 + random.Below(62000)
                             : band < 98 ? 64000 + random.Below(336000)
                                         : 1000000 + random.Below(1500000);
    bytes.reserve(bytes.size() + size);
    const bool text = random.Chance(60);
    while (bytes.size() < size) {
        std::uint64_t word = random.Next();
        for (int i = 0; i < 8 && bytes.size() < size; ++i, word >>= 8) {
            const auto byte = static_cast<unsigned char>(word);
            // Each 64-bit draw yields up to eight bytes, low byte first; as text, byte 10 becomes
            // a newline and byte 7 becomes 'h'.
            bytes += text ? static_cast<char>(byte % 5 == 0 ? '\n' : 'a' + byte % 26)
                          : static_cast<char>(byte);
        }
    }
    return bytes;
}

}  // namespace torture
