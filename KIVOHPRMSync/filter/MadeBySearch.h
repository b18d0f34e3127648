#pragma once
// The target of a location that lists, across the repository, the records one user made since
// a time: "madeBy=<the user's location uri>", then optionally ",since=<a service date>". Its
// listing gives documents only, each with the container it is filed in.

#include "CorvaneCommon/CStdStr.h"

inline constexpr const char16_t* kMadeByPrefix = u"madeBy=";

// The record search of such a target (the text after kMadeByPrefix): "creator:<uri>", and with
// a date " and created>=<the date in whole seconds>". A uri that is not a plain decimal, or a
// date that does not read, is an error line and E_INVALIDARG thrown as a bare HRESULT.
CStdStr MadeByQuery(const CStdStr& target);
