#pragma once
// The names and bytes a scenario makes: record titles with non-ASCII and awkward characters,
// local file names (the same, minus what a file system refuses), extensions, and document
// bytes that are unique within the scenario (each begins with its own tag), mostly small,
// some larger.

#include <cstdint>
#include <string>

#include "torture/ScenarioKinds.h"
#include "torture/ScenarioRandom.h"

namespace torture {

// A record title of one to three words; never holds " (<digits>)", the host's mark of a
// second copy, nor a double quote unless `kinds` has QuoteNames.
std::string RecordTitle(ScenarioRandom& random, const KindSet& kinds);
// An extension without its dot; now and then none, or one with a dot of its own ("tar.gz").
std::string Extension(ScenarioRandom& random);
// A file name that a local file system takes: a title with "/" made "-" (with ServiceTitles, now
// and then with a blank at either end), and `extension`.
std::string LocalFileName(ScenarioRandom& random, const KindSet& kinds,
                          const std::string& extension);
// Document bytes, unique among those with other `serial`s: the tag, then random bytes.
std::string DocumentBytes(ScenarioRandom& random, const std::string& tag, int serial);

}  // namespace torture
