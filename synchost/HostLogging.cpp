#include "synchost/HostLogging.h"

#include <glog/logging.h>

#include <cstdlib>
#include <filesystem>

#include "platform/system/WritableFolder.h"

namespace synchost {
namespace {

// True when `folder` is a folder that can take the log files.
bool CanTakeFiles(const char* folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) && platform::TakesNewFile(folder);
}

}  // namespace

std::optional<HostLogging> HostLogging::StartWhenAsked() {
    const char* folder = std::getenv(kFolderVariable);
    if (folder == nullptr || *folder == '\0') {
        return std::nullopt;
    }
    FLAGS_log_dir = folder;
    FLAGS_logfile_mode = 0600;  // readable by the user alone, as the library's
    FLAGS_stderrthreshold = google::NUM_SEVERITIES;
    google::InitGoogleLogging("kivo-sync-host");
    // glog prints on standard error at every line that it cannot write into its file.
    if (!CanTakeFiles(folder)) {
        for (const google::LogSeverity severity :
             {google::GLOG_INFO, google::GLOG_WARNING, google::GLOG_ERROR, google::GLOG_FATAL}) {
            google::SetLogDestination(severity, "");
        }
    }
    HostLogging logging;
    logging.started_ = true;
    return logging;
}

HostLogging::~HostLogging() {
    if (started_) {
        google::ShutdownGoogleLogging();
    }
}

}  // namespace synchost
