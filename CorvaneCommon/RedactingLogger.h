#pragma once
// The log sink that every line passes on its way to a log file: a glog logger put over the
// logger of each severity, which writes the line through it with the user-info of every URL
// replaced (RedactUrlUserInfoInText), so that no line can put a password into a log file.

#include <glog/logging.h>

#include <ctime>

class RedactingLogger : public google::base::Logger {
public:
    // Puts a redacting logger over glog's own file logger of each severity; glog deletes it
    // again when logging shuts down. Only for a glog that this code set up: glog would delete
    // a logger that another had put in place.
    static void InstallOverAll();

    void Write(bool forceFlush, time_t timestamp, const char* message, size_t length) override;
    void Flush() override;
    google::uint32 LogSize() override;

private:
    explicit RedactingLogger(google::base::Logger* next) : next_(next) {}

    google::base::Logger* next_;  // glog's, not owned
};
