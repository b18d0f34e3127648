/*
 * Reads a recorded request's method, url and SOAP action back from its file, and decides whether a
 * live request matches a recorded one.
 */
#include "KIVOCommon/http/RecordedRequest.h"

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/Utf8Converter.h"

namespace LSHttpRequestMocks {

namespace {

CStdStr WithoutQuery(const CStdStr& url) {
    // With no '?', find returns npos and substr keeps the whole url.
    return url.substr(0, url.find(u'?'));
}

}  // namespace

void ReadRecordedRequest(const CStdStr& path, RecordedRequest& request) {
    // The reset comes first, so fields past the last word stay empty instead of keeping earlier
    // values.
    request = RecordedRequest{};
    const std::vector<BYTE> bytes = LSFileSystem::ReadBinaryFile(path);
    const CStdStr text = GetUtf8Converter().from_bytes(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const std::vector<CStdStr> words = Tokenize(text, u" \t\r\n\v\f");
    CStdStr* fields[] = {&request.method, &request.url, &request.soapAction};
    for (size_t i = 0; i < std::size(fields) && i < words.size(); ++i) {
        *fields[i] = words[i];
    }
}

bool RequestMatches(const RecordedRequest& current, const RecordedRequest& recorded) {
    if (current.method != recorded.method || current.soapAction != recorded.soapAction) {
        return false;
    }
    // Only GETs ignore the query; for other methods the query must match exactly too.
    if (current.method == u"GET") {
        return WithoutQuery(current.url) == WithoutQuery(recorded.url);
    }
    return current.url == recorded.url;
}

}  // namespace LSHttpRequestMocks
