#pragma once
// One log line of this library: gathered, then handed to glog with the user-info of every URL
// in it ("user:password@") replaced by "[redacted]". Every line the library writes goes this
// way, so that no log file or log sink gets a password, whoever started glog.

#include <glog/logging.h>

#include <sstream>

class RedactedLogLine {
public:
    // A line of `severity` attributed to `file` and `line`.
    RedactedLogLine(const char* file, int line, google::LogSeverity severity)
        : file_(file), line_(line), severity_(severity) {}
    RedactedLogLine(const RedactedLogLine&) = delete;
    RedactedLogLine& operator=(const RedactedLogLine&) = delete;
    // Writes the line.
    ~RedactedLogLine();

    std::ostream& stream() { return text_; }

private:
    const char* file_;
    int line_;
    google::LogSeverity severity_;
    std::ostringstream text_;
};
