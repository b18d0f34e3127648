#pragma once
// Captures glog messages for the life of the object: severity, file, line and text.

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct LogLine {
    google::LogSeverity severity;
    std::string file;  // base name of the source file
    int line;
    std::string text;
};

class LogCapture : public google::LogSink {
public:
    LogCapture();
    ~LogCapture() override;

    void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename,
              int line, const struct ::tm* time, const char* message,
              size_t messageLength) override;

    std::vector<LogLine> Lines() const;
    // True when some captured line contains `fragment`.
    bool Contains(const std::string& fragment) const;

private:
    mutable std::mutex lock_;
    std::vector<LogLine> lines_;
};

}  // namespace testsupport
