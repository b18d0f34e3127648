/*
 * Builds the JSON bodies and HTTP replies that the fake's endpoints send. The value builders
 * (property, array, date, reference, results envelope, error) each return a Json::Value. JsonReply
 * turns a value into compact text with a JSON content type and a reason phrase from ReasonOf.
 * ErrorReply combines JsonError and JsonReply.
 */
#include "fakeservice/FakeServiceReplies.h"

namespace fakeservice {

Json::Value JsonPropertyValue(Json::Value value) {
    Json::Value property(Json::objectValue);
    property["Value"] = std::move(value);
    return property;
}

Json::Value JsonArray(const std::vector<std::string>& texts) {
    Json::Value array(Json::arrayValue);
    for (const std::string& text : texts) {
        array.append(text);
    }
    return array;
}

Json::Value JsonDate(const std::string& utcText, bool withFraction) {
    Json::Value date(Json::objectValue);
    // A date counts as cleared when it is empty or does not end in 'Z'.
    const bool cleared = utcText.empty() || utcText.back() != 'Z';
    // An existing fraction is kept as it is. With `withFraction` false, the text is always kept
    // unchanged.
    const bool keep = !withFraction || utcText.find('.') != std::string::npos;
    // For example, with a fraction, "...T13:00:00Z" becomes "...T13:00:00.0000000Z". A cleared
    // date becomes the fixed placeholder text.
    date["DateTime"] = cleared ? std::string(withFraction ? "0001-01-01T00:00:00.0000000Z"
                                                          : "0001-01-01T00:00:00Z")
                       : keep  ? utcText
                               : utcText.substr(0, utcText.size() - 1) + ".0000000Z";
    date["IsClear"] = cleared;
    return date;
}

Json::Value JsonReference(const std::string& trimType, std::int64_t uri, const std::string& name) {
    Json::Value reference(Json::objectValue);
    reference["TrimType"] = trimType;
    reference["Uri"] = Json::Int64{uri};
    reference["NameString"] = name;
    return reference;
}

Json::Value JsonResults(Json::Value results, bool hasMore) {
    Json::Value envelope(Json::objectValue);
    // The count is taken before `results` is moved into the envelope, since the moved-from value
    // would no longer report it.
    const Json::ArrayIndex count = results.size();
    envelope["Results"] = std::move(results);
    envelope["TotalResults"] = count;
    envelope["HasMoreItems"] = hasMore;
    envelope["ResponseStatus"] = Json::Value(Json::objectValue);
    return envelope;
}

Json::Value JsonError(const std::string& code, const std::string& message) {
    Json::Value status(Json::objectValue);
    status["ErrorCode"] = code;
    status["Message"] = message;
    status["Errors"] = Json::Value(Json::arrayValue);
    Json::Value error(Json::objectValue);
    error["ResponseStatus"] = std::move(status);
    return error;
}

std::string JsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer emit the value on one line with no padding.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

ScriptedHttpReply JsonReply(const Json::Value& body, int status) {
    ScriptedHttpReply reply;
    reply.status = status;
    reply.reason = ReasonOf(status);
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = JsonText(body);
    return reply;
}

ScriptedHttpReply ErrorReply(int status, const std::string& code, const std::string& message) {
    return JsonReply(JsonError(code, message), status);
}

std::string ReasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 410:
            return "Gone";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        // Any status not listed gets the generic phrase "Status".
        default:
            return "Status";
    }
}

}  // namespace fakeservice
