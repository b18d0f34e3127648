#pragma once
// Reads and writes of named properties through the host's ILSPropertyMap, fixed once for the
// system: a failed read means the property is absent and gives the caller's default, a failed
// write is logged and thrown as the host's bare HRESULT. None of these functions keeps the
// map: they neither AddRef nor Release it.

#include <map>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/filter/ChangedFieldRecord.h"
#include "hostapi/ILSPropertyMap.h"
#include "platform/com/BstrT.h"

// The e-mail field table: field name (exact keys) to MAPI property tag.
using EmailPropertyTagMap = std::map<CStdStr, ULONG>;

namespace LSPropertyHelpers {

// get_ItemStr of `name`; on success `text` := the value (a null text as empty). The read's
// result.
HRESULT tryGetStrProp(ILSPropertyMap* map, const _bstr_t& name, CStdStr& text);
// put_ItemStr of `value` (an empty text as a null BSTR); the write's result.
HRESULT trySetStrProp(ILSPropertyMap* map, const _bstr_t& name, const CStdStr& value);
// The text of `name`, or `defaultValue` when the read fails; a null text reads as empty.
// A null map logs "pPropMap cannot be NULL" and throws E_INVALIDARG.
CStdStr getStrProp(ILSPropertyMap* map, const _bstr_t& name, const CStdStr& defaultValue);
// Writes `value` (an empty text as a null BSTR); a failure is logged and thrown.
void setStrProp(ILSPropertyMap* map, const _bstr_t& name, const CStdStr& value);
// The one-byte flag of `name` (non-zero is true), or `defaultValue` when the read fails.
bool getBoolProp(ILSPropertyMap* map, bool defaultValue, const _bstr_t& name);
// Writes 0xFF for true and 0 for false; a failure is logged and thrown.
void setBoolProp(ILSPropertyMap* map, bool value, const _bstr_t& name);
// The number of `name` with `found` true, or 0 with `found` false when the read fails.
LONG hasNumProp(ILSPropertyMap* map, const _bstr_t& name, bool& found);
// The item's changed-field list in stored order, each with the item's present value of its
// property. Lines that are not three tab-separated pieces are skipped; a line whose third
// piece is empty or blank throws E_INVALIDARG. A null map fails as getStrProp does.
std::vector<ChangedFieldRecord> getChangedFields(ILSPropertyMap* item);
// Adds the alternative names of `alternatives` ("alternative=existing", comma-separated) to
// `table` with the tag of the existing name; entries that do not split into two pieces are
// logged as errors, those whose existing name is not in the table are skipped.
void RenameEmailProperties(EmailPropertyTagMap& table, const CStdStr& alternatives);

}  // namespace LSPropertyHelpers
