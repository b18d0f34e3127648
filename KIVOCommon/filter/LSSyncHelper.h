#pragma once
// Conversions every sync step needs: repository field names to item property names, the
// repository's UTC date texts to OLE dates and the user's local time and back. No state; all
// run on the caller's thread.
//
// UTC texts sent to the repository have the form "2024-03-05T09:07:03Z" (the year not
// padded); dates shown to the user are local.

#include "CorvaneCommon/CStdStr.h"
#include "hostapi/ILSKIVOFieldInfo.h"
#include "hostapi/ILSPropertyMap.h"
#include "platform/com/Variant.h"
#include "platform/text/FileTime.h"
#include "platform/text/SystemTime.h"

namespace LSSyncHelper {

// "-" becomes "----", then "_" becomes "-": HPRM_Record-Title gives HPRM-Record----Title.
CStdStr EncodeFieldName(const CStdStr& text);

// True when `text`, trimmed and without "UTC", is an ISO-8601 UTC time
// (2024-03-05T09:07:03Z, optionally with a fraction of a second before the Z); `out` is then
// the user's short local date and time (the UTC time when it has no local form). Otherwise
// false with `out` the trimmed text without "UTC".
bool ParseIsoDate(CStdStr& out, const CStdStr& text);

// Reads `text` (with "UTC", "T" and "Z" markers taken out) as a date in the user's locale
// into `out` as VT_DATE, converted from UTC to local time when `toLocal` (a time without a
// local form gives 0). False, with `out` as it was, when the text is no date.
bool UtcTextToLocalVariant(bool toLocal, VARIANT& out, const CStdStr& text);

// The UTC text of the date of `datePart` with the time of day of `timePart`; with `isLocal`
// that moment is local time and is first converted to UTC. False with `out` empty when the
// conversion fails.
bool SystemTimesToSharePointDateString(const SYSTEMTIME& datePart, const SYSTEMTIME& timePart,
                                       bool isLocal, CStdStr& out);

// The UTC text of `date`, written as it stands (no zone conversion); empty when the date has
// no calendar form.
CStdStr ReceiptDateToSharePointString(DATE date);

// The UTC text of the local moment made of the date of `datePart` and the time of day of
// `timePart`, each a VT_DATE or a value that converts to one (a time part that does not
// convert counts as midnight). False when the date part does not convert or the moment has
// no UTC text.
bool VariantToUtcString(CStdStr& out, _variant_t datePart, _variant_t timePart);

// True when the item's message class begins with "IPM.Document" or "IPM.Post.KIVO.Doc",
// unless its class before the form region began with "IPM.Post"; an item without a message
// class is no document. A null item throws E_INVALIDARG.
bool IsDocumentMessageClass(ILSPropertyMap* item);

// Writes `value` of `field` to `item` as a typed property named after the field's display
// name (EncodeFieldName of it), besides the text property its callers write. The value is
// first passed through the field's DisplayFieldValue, then by field type: 6 a date
// (put_ItemDate, no zone conversion); 5 a number (put_ItemDouble, divided by 100 for a
// percentage, a trailing "%" removed) or, for a currency field of the user's own locale, an
// amount without that locale's currency symbol (put_ItemVariant, VT_CY); 1 to 4 a text
// (put_ItemStr; a UTC time becomes the user's local display text). Numbers and amounts are
// read in the invariant form in which the repository writes them ("1234.5").
//
// S_OK also when nothing is written: an empty value (no call at all), a field type of 0 or
// outside 1 to 6, a value that does not convert, a failing write, or any failure in the
// number branch. A null field or item gives E_POINTER, a failing field question its HRESULT
// (through the interface guard). Both objects are held with a reference for the call.
HRESULT setFieldValue(ILSKIVOFieldInfo* field, ILSPropertyMap* item, const CStdStr& value);

// "2024-03-05T09:07:03" for a date, without zone marker; "0-00-00T00:00:00" for a date that
// has no calendar form.
CStdStr FormatDateTime(DATE date);

// Replaces every `character` in `text` by a space; returns how many were replaced.
int ReplaceCharWithSpace(CStdStr& text, char16_t character);

// `value` + `offset` as 64-bit counts, wrapping without overflow check.
FILETIME AddToFileTime(const FILETIME& value, const FILETIME& offset);

}  // namespace LSSyncHelper
