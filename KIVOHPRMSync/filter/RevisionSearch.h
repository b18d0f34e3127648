#pragma once
// The target of a location that lists the first revision of one record:
// "firstRevisionOf=<the record's uri>". Its listing gives that revision as its one item (none
// when the service lists no first revision holding a document), and a read of the item
// downloads that revision's document.

#include "CorvaneCommon/CStdStr.h"

inline constexpr const char16_t* kFirstRevisionPrefix = u"firstRevisionOf=";

// The revision search of such a target (the text after kFirstRevisionPrefix):
// "record:<uri> and number:1". A uri that is not a plain decimal is ParseRecordUri's error line
// and E_INVALIDARG thrown as a bare HRESULT.
CStdStr FirstRevisionQuery(const CStdStr& target);
