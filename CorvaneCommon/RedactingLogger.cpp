/*
 * Wraps glog's logger of each severity so every written line is redacted before the wrapped logger
 * gets it; flushing and size queries are passed through unchanged.
 */
#include "CorvaneCommon/RedactingLogger.h"

#include <string>
#include <string_view>

#include "CorvaneCommon/UrlRedaction.h"

void RedactingLogger::InstallOverAll() {
    for (int severity = 0; severity < google::NUM_SEVERITIES; ++severity) {
        google::base::Logger* current = google::base::GetLogger(severity);
        // A logger that is already a RedactingLogger is skipped, so a second call does not stack a
        // second layer.
        if (dynamic_cast<RedactingLogger*>(current) == nullptr) {
            google::base::SetLogger(severity, new RedactingLogger(current));
        }
    }
}

void RedactingLogger::Write(bool forceFlush, time_t timestamp, const char* message, size_t length) {
    const std::string_view line(message, length);
    // A line without "://" cannot hold a URL and is passed on without a copy.
    if (line.find("://") == std::string_view::npos) {
        next_->Write(forceFlush, timestamp, message, length);
        return;
    }
    const std::string redacted = RedactUrlUserInfoInText(line);
    next_->Write(forceFlush, timestamp, redacted.data(), redacted.size());
}

void RedactingLogger::Flush() {
    next_->Flush();
}

google::uint32 RedactingLogger::LogSize() {
    return next_->LogSize();
}
