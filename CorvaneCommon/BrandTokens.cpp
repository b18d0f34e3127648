/*
 * Builds, once, a map from brand tokens to their loaded texts and substitutes those texts into
 * strings that contain "!!IDS_BRAND". The map is a function-local static shared by the accessor,
 * the filler and the expander. ExpandBrandTokens fills it on its first real use.
 */
#include "CorvaneCommon/BrandTokens.h"

#include "CorvaneCommon/LSSetting.h"

namespace {

BrandTokenTable& Table() {
    static BrandTokenTable table;
    return table;
}

constexpr UINT kCustomStoreRow = 0;  // the row whose text is a setting

constexpr struct {
    const char16_t* token;
    UINT resourceId;
} kRows[] = {
    {u"!!IDS_BRAND_PRODUCTNAME_LONG!!", 6246},
    {u"!!IDS_BRAND_PRODUCTNAME_STORENAME!!", 6248},
    {u"!!IDS_BRAND_PRODUCTNAME_REALLY_SHORT!!", 6249},
    {u"!!IDS_BRAND_PRODUCTNAME_OR_CUSTOM_STORE!!", kCustomStoreRow},
    {u"!!IDS_BRAND_VOSKEL_PRODUCTNAME_LONG!!", 6250},
    {u"!!IDS_BRAND_VOSKEL_PRODUCTNAME_SHORT!!", 6251},
    {u"!!IDS_BRAND_VOSKEL_LITE_PRODUCTNAME_LONG!!", 6253},
    {u"!!IDS_BRAND_VOSKEL_LITE_PRODUCTNAME_SHORT!!", 6254},
    {u"!!IDS_BRAND_NARBLE_PRODUCTNAME!!", 6257},
    {u"!!IDS_BRAND_PRODUCTNAME_APPDIR_REALLY_SHORT!!", 6258},
};

CStdStr RowText(UINT resourceId) {
    if (resourceId == kCustomStoreRow) {
        // The row marked 0 takes a per-user setting, falling back to the text of resource 6249,
        // the same resource as the really-short row.
        return LSSetting::GetInstance().GetUserString(u"OverrideMessageStoreName", CStdStr(6249u));
    }
    return CStdStr(resourceId);
}

}  // namespace

const BrandTokenTable& BrandTokenMap() {
    return Table();
}

void InitBrandTokenMap() {
    // Set before the first load: each load passes through the hook, which must not refill.
    static bool filling = false;
    if (filling) {
        return;
    }
    filling = true;
    for (const auto& row : kRows) {
        Table()[row.token] = RowText(row.resourceId);
    }
}

CStdStr& ExpandBrandTokens(CStdStr& text) {
    if (text.find(u"!!IDS_BRAND") == CStdStr::npos) {
        return text;
    }
    InitBrandTokenMap();
    for (const auto& [token, value] : Table()) {
        if (token.empty()) {
            continue;
        }
        // Searching resumes after the inserted value, so a value that holds its own token is not
        // expanded again and the loop ends.
        for (auto at = text.find(token); at != CStdStr::npos;
             at = text.find(token, at + value.size())) {
            text.replace(at, token.size(), value);
        }
    }
    return text;
}
