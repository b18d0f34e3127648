#pragma once
// Keeps the user-info of the service URL ("user:password@") out of what the host stores. The
// library writes the service URL into many property values (the repository's URL, each
// folder's location), in forms of its own (a trailing "/" trimmed, "%3B" unescaped), so every
// URL to the service's host and port loses its user-info on the way to a file, whatever its
// form, and gets the given URL's back when read: a new password, or none, reads the same
// files.

#include <json/json.h>

#include <string>
#include <string_view>

namespace synchost {

// `text` as the URL part of a location ("<service URL>;<target>") holds it: each ";" written
// "%3B".
std::string EscapedForLocation(std::string_view text);

// The user-info that an earlier version kept whole in the files with the service URL `url`: a
// password typed with a raw "#", "?" or "/" leaves a URL in which no reading finds a user-info
// (so none was removed), with an "@" after its authority. What stands from "://" to that URL's
// last "@"; empty for any other URL.
std::string MisreadUserInfo(std::string_view url);

// Every text of `json` (member names aside) without "`userInfo`@" after a "://", in the forms
// the library and a location write it ("%3B" unescaped, ";" escaped).
void DropUserInfo(Json::Value& json, std::string_view userInfo);

class ServiceUserInfo {
public:
    explicit ServiceUserInfo(std::string_view serviceUrl);

    // Every text of `json` (member names aside) without the user-info of its URLs to the
    // service.
    void Remove(Json::Value& json) const;
    // Every text of `json` with the service URL's user-info in its URLs to the service (those
    // stored with one of another time too), a ";" in it written "%3B" as a location needs.
    void Restore(Json::Value& json) const;

    // `text` with the user-info of each of its URLs to the service made `userInfo` (none when
    // empty).
    std::string WithUserInfo(std::string_view text, std::string_view userInfo) const;

private:
    void Rewrite(Json::Value& json, std::string_view userInfo) const;
    // True when the authority `hostPort` (its user-info aside) is the service's.
    bool IsService(std::string_view hostPort) const;

    std::string hostPort_;  // empty: the service URL is none
    std::string userInfo_;
};

}  // namespace synchost
