/*
 * Registers itself as a glog sink for its own lifetime and records each message with its severity,
 * base file name and line. All access to the captured lines goes through one mutex, so messages
 * logged from other threads are recorded too. Lines returns a copy, and Contains does a plain
 * substring search.
 */
#include "tests/support/LogCapture.h"

namespace testsupport {

LogCapture::LogCapture() {
    google::AddLogSink(this);
}

LogCapture::~LogCapture() {
    google::RemoveLogSink(this);
}

void LogCapture::send(google::LogSeverity severity, const char* /*fullFilename*/,
                      const char* baseFilename, int line, const struct ::tm* /*time*/,
                      const char* message, size_t messageLength) {
    std::lock_guard guard(lock_);
    lines_.push_back({severity, baseFilename, line, std::string(message, messageLength)});
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

bool LogCapture::Contains(const std::string& fragment) const {
    std::lock_guard guard(lock_);
    for (const auto& line : lines_) {
        if (line.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace testsupport
