#pragma once
// Brand tokens: words such as "!!IDS_BRAND_PRODUCTNAME_LONG!!" in loaded texts stand for the
// brand texts of the brand resource library. ExpandBrandTokens is the string-translation
// hook that the attach routine installs.

#include <map>
#include <string>

#include "CorvaneCommon/CStdStr.h"

// Token -> text, in ordinal order of the tokens; empty until the first expansion of a text
// that holds "!!IDS_BRAND".
using BrandTokenTable = std::map<std::u16string, CStdStr>;
const BrandTokenTable& BrandTokenMap();

// Fills the map the first time (each text loaded with CStdStr::Load, so a brand text may use
// the tokens filled before it); later calls do nothing.
void InitBrandTokenMap();

// Replaces every known token in `text`; unknown "!!IDS_BRAND..." words stay. Returns `text`.
CStdStr& ExpandBrandTokens(CStdStr& text);
