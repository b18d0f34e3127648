/*
 * Deletes a module's old log files. A wildcard enumeration narrows the folder to "<module>-*.log".
 * Each entry is deleted only when it is older than the limit and fully matches a regular
 * expression built from the escaped module name. Ages are compared in 100-nanosecond ticks.
 */
#include "CorvaneCommon/OldLogCleanup.h"

#include <cstdint>
#include <regex>
#include <string>

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LogMacros.h"

namespace {

// 60 seconds times 10,000,000 ticks per second.
constexpr std::uint64_t kTicksPerMinute = 600000000ULL;  // 100 ns units

// UTF-16 code units as wide characters, so that "." matches one unit.
std::wstring Widen(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

CStdStr Escaped(const CStdStr& moduleName) {
    CStdStr escaped;
    for (char16_t c : moduleName) {
        // Escapes "-" and "." so that they match literally; other regex characters pass through
        // unchanged.
        if (c == u'-' || c == u'.') {
            escaped += u'\\';
        }
        escaped += c;
    }
    return escaped;
}

// "<module>-<digits>-<digits>.<digits>" and any one character before "log", letter case
// included.
std::wregex LogFileExpression(const CStdStr& moduleName) {
    const CStdStr text = FormatString(u"%s-\\d+\\-\\d+\\.\\d+.log", Escaped(moduleName));
    return std::wregex(Widen(text), std::regex::ECMAScript);
}

}  // namespace

void DeleteOldLogFiles(const CStdStr& logFolder, const CStdStr& moduleName, DWORD limitMinutes,
                       const FILETIME& now) {
    if (logFolder.empty()) {
        return;
    }
    const std::wregex expression = LogFileExpression(moduleName);
    // Example: 60 minutes gives 36,000,000,000 ticks; the product is computed in 64 bits, so it
    // does not wrap at the DWORD range.
    const auto limit = static_cast<std::int64_t>(limitMinutes * kTicksPerMinute);
    const auto nowTicks = static_cast<std::int64_t>(platform::FileTimeTicks(now));
    LSFileSystem::EnumerateDirectory(
        logFolder, moduleName + u"-*.log",
        [&](bool /*isDirectory*/, const CStdStr& fullPath, const WIN32_FIND_DATAW& entry) {
            // A file written after `now` has a negative age, so it is never deleted.
            const std::int64_t age = nowTicks - static_cast<std::int64_t>(
                                                    platform::FileTimeTicks(entry.ftLastWriteTime));
            if (age > limit && std::regex_match(Widen(entry.cFileName), expression)) {
                LS_LOG_DIAG << "Deleting old log file - " << entry.cFileName;
                DeleteFileW(fullPath.c_str());
            }
            return true;
        });
}
