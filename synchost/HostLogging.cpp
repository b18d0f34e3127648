#include "synchost/HostLogging.h"

#include <glog/logging.h>

#include <cstdlib>

namespace synchost {

std::optional<HostLogging> HostLogging::StartWhenAsked() {
    const char* folder = std::getenv(kFolderVariable);
    if (folder == nullptr || *folder == '\0') {
        return std::nullopt;
    }
    FLAGS_log_dir = folder;
    FLAGS_stderrthreshold = google::NUM_SEVERITIES;
    google::InitGoogleLogging("kivo-sync-host");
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
