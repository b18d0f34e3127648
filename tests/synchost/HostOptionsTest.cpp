// The destination on the command line: a URL given where the folder goes, with "//" or without
// it, is a usage error; a folder's name that only holds a ":" or an "@" is a folder.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "synchost/HostOptions.h"

namespace {

constexpr char kUrlError[] =
    "the destination folder is a URL; give the service's URL with --service-url";

TEST(HostOptions, AUrlLikeDestinationIsRefused) {
    const struct {
        const char* destination;
        bool url;
    } cases[] = {
        {"http://dana:pw@records.example/A", true},
        {"ftp://records.example/A", true},
        {"http:/dana:pw@records.example/A", true},
        {"http:records.example", true},
        {"https:dana:pw@records.example", true},
        {"HTTPS:/records.example", true},
        {"Http:x", true},
        {"dana:pw@records.example/A", true},
        {"dana:pw@records.example", true},
        {":pw@records.example", true},
        {"dana:@records.example", true},
        // A folder's name.
        {"a:b", false},
        {"notes@home", false},
        {"notes@home:8080/A", false},
        {"./http:x", false},
        {"./dana:pw@host", false},
        {"docs/dana:pw@host", false},
        {"/tmp/http:x", false},
        {"http", false},
        {"https-docs", false},
        {"httpx:y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        const char* arguments[] = {c.destination};
        std::string error;
        const std::optional<synchost::HostOptions> options =
            synchost::ParseHostOptions(1, arguments, error);
        if (c.url) {
            EXPECT_FALSE(options.has_value());
            EXPECT_EQ(error, kUrlError);
        } else {
            ASSERT_TRUE(options.has_value()) << error;
            EXPECT_EQ(options->destination, c.destination);
        }
    }
}

}  // namespace
