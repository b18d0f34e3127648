/*
 * Finds and rewrites the user-info of URLs that point at the service's host and port, in every
 * string of a JSON tree. ServiceUserInfo splits the service URL once, through
 * platform::FindUrlUserInfo, into its host-and-port and its user-info. Remove and Restore both
 * walk the JSON through Rewrite, which calls WithUserInfo on each string; WithUserInfo uses
 * IsService to match authorities exactly. The free functions serve files written the older way:
 * MisreadUserInfo recovers the user-info kept whole there, and DropUserInfo strips that literal
 * text in its raw, unescaped and escaped forms.
 */
#include "synchost/ServiceUserInfo.h"

#include "platform/net/UrlUserInfo.h"

namespace synchost {
namespace {

// True for a character that goes on a host name or port.
bool ContinuesHost(char c) {
    // Used by IsService as the boundary test: with hostPort_ "svc", the authority "svc2" or
    // "svc:8080" continues the host and so does not match, while "svc/x" is cut at "/" and
    // matches.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '_' || c == '%';
}

// `text` with each "%3B" (either case) made ";".
std::string UnescapedSemicolons(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // substr clamps near the end, so a tail shorter than three characters simply fails the
        // comparison; "a%3bc" becomes "a;c".
        const std::string_view rest = text.substr(i, 3);
        if (rest == "%3B" || rest == "%3b") {
            out += ';';
            // Skips the escape's last two characters; the loop's ++i skips past the first.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// `text` without "://`userInfo`@" made "://".
std::string WithoutText(std::string text, const std::string& userInfo) {
    const std::string found = "://" + userInfo + "@";
    for (std::size_t at = text.find(found); at != text.npos; at = text.find(found, at + 3)) {
        // Removes the user-info and its "@", keeping the "://".
        text.erase(at + 3, userInfo.size() + 1);
    }
    return text;
}

}  // namespace

std::string MisreadUserInfo(std::string_view url) {
    const auto span = platform::FindUrlUserInfo(url);
    // Empty unless a URL is found with no "@" separating a user-info and
    // platform::HasSoundAuthority rejects its authority.
    if (!span || span->at != url.npos || platform::HasSoundAuthority(url)) {
        return {};
    }
    // The last "@" in the whole text; one before the user-info's start cannot close it.
    const std::size_t at = url.rfind('@');
    return at == url.npos || at < span->start
               ? std::string()
               : std::string(url.substr(span->start, at - span->start));
}

void DropUserInfo(Json::Value& json, std::string_view userInfo) {
    // With an empty one, WithoutText would strip the "@" from every "://@".
    if (userInfo.empty()) {
        return;
    }
    if (json.isString()) {
        std::string text = json.asString();
        // A user-info with no ";" or "%3B" gives three equal forms, and the later passes find
        // nothing more.
        for (const std::string& form :
             {std::string(userInfo), UnescapedSemicolons(userInfo), EscapedForLocation(userInfo)}) {
            text = WithoutText(std::move(text), form);
        }
        // A string is replaced only when text was removed, so untouched values stay exactly as
        // they were.
        if (text != json.asString()) {
            json = std::move(text);
        }
    } else if (json.isObject() || json.isArray()) {
        // Iterates values only, so member names keep any URL they hold.
        for (Json::Value& member : json) {
            DropUserInfo(member, userInfo);
        }
    }
}

std::string EscapedForLocation(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        // "a;b" becomes "a%3Bb"; nothing else is escaped.
        escaped += c == ';' ? std::string("%3B") : std::string(1, c);
    }
    return escaped;
}

ServiceUserInfo::ServiceUserInfo(std::string_view serviceUrl) {
    const auto span = platform::FindUrlUserInfo(serviceUrl);
    // With no URL found, hostPort_ stays empty, and Rewrite and IsService then do nothing.
    if (!span) {
        return;
    }
    hostPort_ = serviceUrl.substr(span->HostStart(), span->authorityEnd - span->HostStart());
    if (span->at != serviceUrl.npos) {
        userInfo_ = serviceUrl.substr(span->start, span->at - span->start);
    }
}

void ServiceUserInfo::Remove(Json::Value& json) const {
    // An empty user-info makes WithUserInfo write no "@" at all.
    Rewrite(json, "");
}

void ServiceUserInfo::Restore(Json::Value& json) const {
    // Written as a location holds it: a ";" there would end the URL part. Percent-encoded, it
    // signs in the same.
    Rewrite(json, EscapedForLocation(userInfo_));
}

std::string ServiceUserInfo::WithUserInfo(std::string_view text, std::string_view userInfo) const {
    std::string out;
    std::size_t done = 0;
    // Each search starts at the previous match's host, so the loop moves forward; a URL that is
    // not the service's leaves `done` in place and its text is copied unchanged.
    for (auto span = platform::FindUrlUserInfo(text); span;
         span = platform::FindUrlUserInfo(text, span->HostStart())) {
        const std::size_t host = span->HostStart();
        if (!IsService(text.substr(host, span->authorityEnd - host))) {
            continue;
        }
        out.append(text.substr(done, span->start - done));
        if (!userInfo.empty()) {
            out.append(userInfo).append("@");
        }
        done = host;
    }
    return out.append(text.substr(done));
}

void ServiceUserInfo::Rewrite(Json::Value& json, std::string_view userInfo) const {
    if (hostPort_.empty()) {
        return;
    }
    if (json.isString()) {
        const std::string text = json.asString();
        if (std::string rewritten = WithUserInfo(text, userInfo); rewritten != text) {
            json = std::move(rewritten);
        }
    } else if (json.isObject() || json.isArray()) {
        for (Json::Value& member : json) {
            Rewrite(member, userInfo);
        }
    }
}

bool ServiceUserInfo::IsService(std::string_view hostPort) const {
    return !hostPort_.empty() && hostPort.starts_with(hostPort_) &&
           (hostPort.size() == hostPort_.size() || !ContinuesHost(hostPort[hostPort_.size()]));
}

}  // namespace synchost
