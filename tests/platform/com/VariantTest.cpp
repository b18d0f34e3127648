/*
 * Tests the platform's VARIANT and _variant_t behaviour: copying and clearing plain values, BSTR
 * text, safe arrays and interface pointers, plus the error codes for locked arrays, unsupported
 * types and bad constructor arguments. Most tests build _variant_t values, pass them through
 * VariantCopy or VariantClear, and then inspect the union fields directly. The helpers View and
 * TextArray let text and array contents be compared without relying on NUL termination.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "tests/support/FakeDispatch.h"
#include "tests/support/ThrownHResult.h"

namespace {

// Uses SysStringLen rather than a NUL scan so embedded NULs stay in the view. A null BSTR is
// expected to report length 0, which gives an empty view.
std::u16string_view View(BSTR text) {
    return {text, SysStringLen(text)};
}

// A VT_ARRAY | VT_BSTR variant holding the given texts.
_variant_t TextArray(std::initializer_list<const char16_t*> texts) {
    // VariantInit comes first so the raw VARIANT is empty before parray and vt are filled in.
    VARIANT v;
    VariantInit(&v);
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    v.vt = VT_ARRAY | VT_BSTR;
    LONG index = 0;
    for (const char16_t* text : texts) {
        // SafeArrayPutElement stores its own copy of a BSTR element, so the temporary _bstr_t can
        // free its string at the end of this statement. A null text gives a null element, which
        // CopyOfArrayIsDeep checks.
        EXPECT_EQ(SafeArrayPutElement(v.parray, &index, _bstr_t(text).GetBSTR()), S_OK);
        ++index;
    }
    // Passing false makes the _variant_t take over the array without copying it, so the raw
    // VARIANT is never cleared here.
    return _variant_t(v, false);
}

TEST(Variant, PlainValuesSurviveCopy) {
    CY money{};
    money.int64 = 12345678;  // 1234.5678
    // Case 8 stores LONG 7 as VT_BOOL, and the checks below expect it to become VARIANT_TRUE just
    // as true does.
    const _variant_t cases[] = {
        _variant_t(),
        _variant_t(LONG{-5}),
        _variant_t(2.5),
        _variant_t(45000.25, VT_DATE),
        _variant_t(true),
        _variant_t(false),
        _variant_t(money),
        _variant_t(DISP_E_PARAMNOTFOUND, VT_ERROR),
        _variant_t(LONG{7}, VT_BOOL),
    };
    for (const _variant_t& original : cases) {
        SCOPED_TRACE(original.vt);
        VARIANT copy;
        VariantInit(&copy);
        ASSERT_EQ(VariantCopy(&copy, &original), S_OK);
        EXPECT_EQ(copy.vt, original.vt);
        // CY is 8 bytes, the widest payload among these cases, so one memcmp over cyVal covers the
        // LONG, double, DATE, bool, CY and SCODE values alike.
        EXPECT_EQ(std::memcmp(&copy.cyVal, &original.cyVal, sizeof(CY)), 0);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        // A successful clear must leave the variant VT_EMPTY so that it can be reused.
        EXPECT_EQ(copy.vt, VT_EMPTY);
    }
    EXPECT_EQ(cases[4].boolVal, VARIANT_TRUE);
    EXPECT_EQ(cases[8].boolVal, VARIANT_TRUE);
    // 12345678 fits in the low 32 bits, so Hi must be 0.
    EXPECT_EQ(cases[6].cyVal.Lo, 12345678u);
    EXPECT_EQ(cases[6].cyVal.Hi, 0);
    // vtMissing is expected to equal case 7, the VT_ERROR variant holding DISP_E_PARAMNOTFOUND.
    EXPECT_EQ(vtMissing.vt, VT_ERROR);
    EXPECT_EQ(vtMissing.scode, DISP_E_PARAMNOTFOUND);
}

TEST(Variant, TextKeepsEmbeddedNulsAndNull) {
    const char16_t withNul[] = {u'x', 0, u'y'};
    // Case 0 attaches a length-3 BSTR without copying it. Case 1 is a null BSTR, case 2 is an
    // empty but non-null one, and case 3 is plain text.
    const _variant_t cases[] = {
        _variant_t(_bstr_t(SysAllocStringLen(withNul, 3), false)),
        _variant_t(static_cast<const char16_t*>(nullptr)),
        _variant_t(u""),
        _variant_t(u"plain"),
    };
    for (const _variant_t& original : cases) {
        ASSERT_EQ(original.vt, VT_BSTR);
        _variant_t copy(original);
        EXPECT_EQ(copy.vt, VT_BSTR);
        EXPECT_EQ(copy.bstrVal == nullptr, original.bstrVal == nullptr);
        if (original.bstrVal != nullptr) {
            // A copy of non-null text must get its own allocation. Null stays null.
            EXPECT_NE(copy.bstrVal, original.bstrVal);
        }
        EXPECT_EQ(View(copy.bstrVal), View(original.bstrVal));
        const _bstr_t text = copy;
        EXPECT_EQ(text.length(), SysStringLen(original.bstrVal));
        // Only the null BSTR counts as "no text". The empty string u"" is not null, so !text is
        // false for it.
        EXPECT_EQ(!text, original.bstrVal == nullptr);
    }
    EXPECT_EQ(View(cases[0].bstrVal), std::u16string_view(withNul, 3));
}

TEST(Variant, CopyOfArrayIsDeep) {
    const _variant_t original = TextArray({u"a", nullptr, u"c"});
    _variant_t copy = original;
    ASSERT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    ASSERT_NE(copy.parray, original.parray);
    // pvData is read without locking the array, which is enough for this single-threaded check.
    BSTR* texts = static_cast<BSTR*>(copy.parray->pvData);
    BSTR* originals = static_cast<BSTR*>(original.parray->pvData);
    // The element BSTRs are copied as well, not just the array descriptor.
    EXPECT_NE(texts[0], originals[0]);
    EXPECT_EQ(std::u16string_view(texts[0]), u"a");
    EXPECT_EQ(texts[1], nullptr);
    EXPECT_EQ(std::u16string_view(texts[2]), u"c");

    // A zero-element byte array must still copy into a valid array with cElements 0.
    _variant_t bytes;
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 0);
    bytes.vt = VT_ARRAY | VT_UI1;
    _variant_t bytesCopy(bytes);
    EXPECT_EQ(bytesCopy.parray->rgsabound[0].cElements, 0u);
}

TEST(Variant, InterfacesAreReferenced) {
    FakeDispatch* object = FakeDispatch::Create();
    {
        _variant_t dispatch(static_cast<IDispatch*>(object));
        EXPECT_EQ(dispatch.vt, VT_DISPATCH);
        // One reference from Create plus one held by dispatch gives 2.
        EXPECT_EQ(object->Refs(), 2u);
        _variant_t unknown(static_cast<IUnknown*>(object));
        EXPECT_EQ(unknown.vt, VT_UNKNOWN);
        _variant_t copy = dispatch;
        // The VT_UNKNOWN variant and the copy each add one, giving 4.
        EXPECT_EQ(object->Refs(), 4u);
        // A move hands the reference over without an AddRef and empties the source, so the count
        // stays at 4.
        _variant_t moved = std::move(copy);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        EXPECT_EQ(object->Refs(), 4u);
        object->AddRef();
        // Passing false adopts the reference added just above, so only that one AddRef counts: 5.
        _variant_t taken(static_cast<IDispatch*>(object), false);
        EXPECT_EQ(object->Refs(), 5u);
    }
    // Leaving the scope releases the four references held by variants (5 - 4 = 1), leaving only
    // Create's.
    EXPECT_EQ(object->Refs(), 1u);
    object->Release();
    EXPECT_EQ(FakeDispatch::Alive(), 0);
}

TEST(Variant, ClearOfLockedArrayFailsAndKeepsIt) {
    _variant_t locked = TextArray({u"x"});
    void* data = nullptr;
    // SafeArrayAccessData locks the array, which makes clearing it fail.
    ASSERT_EQ(SafeArrayAccessData(locked.parray, &data), S_OK);
    EXPECT_EQ(VariantClear(&locked), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(locked.vt, VT_ARRAY | VT_BSTR);
    // The member Clear() reports the same failure by throwing the HRESULT instead of returning it.
    EXPECT_EQ(ThrownHResult([&] { locked.Clear(); }), DISP_E_ARRAYISLOCKED);
    _variant_t target(u"old");
    // VariantCopy has to clear its destination first, so a locked destination fails the copy as
    // well.
    EXPECT_EQ(VariantCopy(&locked, &target), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(locked.parray), S_OK);
    // Once unlocked, the copy frees the old array and takes the text.
    EXPECT_EQ(VariantCopy(&locked, &target), S_OK);
    EXPECT_EQ(View(locked.bstrVal), u"old");
}

TEST(Variant, RejectsWhatItCannotHold) {
    VARIANT odd;
    VariantInit(&odd);
    // VT_STREAM is a type a VARIANT may not hold by value, so both copy and clear reject it.
    odd.vt = VT_STREAM;
    VARIANT copy;
    VariantInit(&copy);
    EXPECT_EQ(VariantCopy(&copy, &odd), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &copy), E_INVALIDARG);

    // 2^32 does not fit the 32-bit LONG of a VT_I4, so the constructor throws DISP_E_OVERFLOW.
    // Compare -1L at the end, which fits.
    EXPECT_EQ(ThrownHResult([] { _variant_t(0x100000000L); }), DISP_E_OVERFLOW);
    // A requested vt that does not match the argument's type throws E_INVALIDARG rather than
    // converting.
    EXPECT_EQ(ThrownHResult([] { _variant_t(LONG{1}, VT_R8); }), E_INVALIDARG);
    EXPECT_EQ(ThrownHResult([] { _variant_t(1.0, VT_I4); }), E_INVALIDARG);
    // Extracting a _bstr_t from a VT_I4 throws a type mismatch rather than converting the number.
    EXPECT_EQ(ThrownHResult([] { static_cast<void>(static_cast<_bstr_t>(_variant_t(LONG{1}))); }),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(_variant_t(-1L).lVal, -1);
}

TEST(Variant, AttachAndDetachHandOverWithoutCopy) {
    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_BSTR;
    raw.bstrVal = SysAllocString(u"owned");
    const BSTR text = raw.bstrVal;

    _variant_t holder(u"replaced");
    // Attach frees the held u"replaced", takes raw's BSTR without copying, and resets raw to
    // VT_EMPTY.
    holder.Attach(raw);
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(holder.bstrVal, text);

    // Detach hands ownership back to the caller, hence the VariantClear below.
    VARIANT back = holder.Detach();
    EXPECT_EQ(holder.vt, VT_EMPTY);
    EXPECT_EQ(back.bstrVal, text);
    EXPECT_EQ(VariantClear(&back), S_OK);

    _variant_t filled(u"before");
    // GetAddress clears the old value before exposing the VARIANT as an out-parameter, so a write
    // through it cannot leak u"before".
    VARIANT* out = filled.GetAddress();
    EXPECT_EQ(out->vt, VT_EMPTY);
}

}  // namespace
