#pragma once
// A JSON text a test writes, parsed; a text that does not parse fails the test.

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

namespace testsupport {

inline Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

}  // namespace testsupport
