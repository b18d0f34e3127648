#include "KIVOCommon/filter/NamedProperties.h"

#include <gtest/gtest.h>

#include "CorvaneCommon/TextHelpers.h"

namespace {

// Tag names are spelled as ToHex writes the tag.
TEST(NamedProperties, TagNamesAreTheTextsThatToHexMakes) {
    const std::pair<DWORD, const _bstr_t*> tags[] = {
        {0x001A001F, &NamedProperties::TagMessageClass},
        {0x3001001F, &NamedProperties::TagDisplayName},
        {0x0E060040, &NamedProperties::TagMessageDeliveryTime},
        {0x30080040, &NamedProperties::TagLastModificationTime},
        {0x0C1A001F, &NamedProperties::TagSenderName},
        {0x0042001F, &NamedProperties::TagSentRepresentingName},
        {0x0E04001F, &NamedProperties::TagDisplayTo},
        {0x0E1B000B, &NamedProperties::TagHasAttach},
    };
    for (const auto& [tag, name] : tags) {
        EXPECT_EQ(ToHex(tag), CStdStr(*name));
    }
    EXPECT_TRUE(CStdStr(NamedProperties::TagMessageClassUpper)
                    .Equals(CStdStr(NamedProperties::TagMessageClass).c_str()));
}

}  // namespace
