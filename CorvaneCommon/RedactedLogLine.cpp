/*
 * Writes the gathered text to glog, redacted, when the object is destroyed.
 */
#include "CorvaneCommon/RedactedLogLine.h"

#include "platform/net/UrlUserInfo.h"

RedactedLogLine::~RedactedLogLine() {
    google::LogMessage(file_, line_, severity_).stream()
        << platform::RedactUrlUserInfo(text_.view());
}
