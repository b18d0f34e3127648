#pragma once
// The dates of ServiceAPI replies ("DateTime": ISO-8601 UTC text such as
// "2024-04-10T13:00:00.1234567Z"; a server may leave out the fraction, and the "Z") in the two
// forms the listing keeps of them.

#include "CorvaneCommon/CStdStr.h"

// "YYYY-MM-DDTHH:MM:SS" of a date text with or without a fraction of one or more digits and
// with or without a closing "Z": whole seconds, no "Z". The incremental listing stores its
// bound in this form and puts it into the search query. "" for any other text.
CStdStr DateBoundText(const CStdStr& text);
// "YYYY-MM-DDTHH:MM:SS.fffffff" of such a text, the fraction cut or padded to seven digits:
// keys in this form order as the moments they name. "" for any other text.
CStdStr DateOrderKey(const CStdStr& text);
// The DateOrderKey of an HTTP "Date" header ("Sun, 06 Nov 1994 08:49:37 GMT") less
// `secondsEarlier` seconds; "" for any other text.
CStdStr HttpDateOrderKey(const CStdStr& header, int secondsEarlier);
