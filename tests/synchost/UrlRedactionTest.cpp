#include <gtest/gtest.h>

#include <string>

#include "synchost/UrlRedaction.h"

namespace {

TEST(UrlRedaction, EveryUrlLosesItsUserInfo) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"http://user:secret@host/HPRMServiceAPI", "http://[redacted]@host/HPRMServiceAPI"},
        {"https://dana@host", "https://[redacted]@host"},
        {"\"http://a:b@h:81;classification=top\" and ftp://c:d@e/",
         "\"http://[redacted]@h:81;classification=top\" and ftp://[redacted]@e/"},
        {"http://a@b@host/", "http://[redacted]@host/"},
        {"http://host/path?mail=x@y", "http://host/path?mail=x@y"},
        {"no address here @ all", "no address here @ all"},
        {"", ""},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(synchost::WithoutUserInfo(entry.text), entry.shown) << entry.text;
    }
}

TEST(UrlRedaction, AStoredUrlLosesItsPasswordOnly) {
    const struct {
        const char* url;
        const char* stored;
    } cases[] = {
        {"http://user:secret@host/HPRMServiceAPI", "http://user@host/HPRMServiceAPI"},
        {"https://user:a:b@host:81/x", "https://user@host:81/x"},
        {"http://:secret@host/", "http://@host/"},
        {"http://user@host/", "http://user@host/"},
        {"http://host:81/path?mail=x:y@z", "http://host:81/path?mail=x:y@z"},
        {"not a url", "not a url"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(synchost::WithoutPassword(entry.url), entry.stored) << entry.url;
    }
}

}  // namespace
