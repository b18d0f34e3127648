/*
 * Checks the SAFEARRAY functions on one-dimensional vectors: creation for each element type,
 * bounds, and the lock count shared by AccessData, UnaccessData and Destroy. It also checks how
 * BSTR, interface and VARIANT elements are copied in and out. ArrayOwner destroys each array at
 * scope end and expects S_OK, so every test must leave its owned arrays unlocked.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "tests/support/FakeDispatch.h"

namespace {

// Destroys the array at the end of a test; ASan reports what it leaves behind.
struct ArrayOwner {
    SAFEARRAY* array;
    // Destroy fails while the array is locked. So any AccessData not yet matched by UnaccessData
    // fails this expectation.
    ~ArrayOwner() { EXPECT_EQ(SafeArrayDestroy(array), S_OK); }
};

TEST(SafeArray, CreatesVectorsOfEachElementType) {
    struct Case {
        VARTYPE vt;
        UINT size;
    };
    const Case cases[] = {
        {VT_UI1, 1},
        {VT_I2, 2},
        {VT_BOOL, 2},
        {VT_I4, 4},
        {VT_ERROR, sizeof(SCODE)},
        {VT_R8, 8},
        {VT_DATE, 8},
        {VT_CY, 8},
        {VT_BSTR, sizeof(BSTR)},
        {VT_UNKNOWN, sizeof(void*)},
        {VT_DISPATCH, sizeof(void*)},
        {VT_VARIANT, sizeof(VARIANT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vt);
        // Each case makes a three-element vector with lower bound 0 and checks the element type,
        // element size and dimension count recorded for it.
        ArrayOwner owner{SafeArrayCreateVector(c.vt, 0, 3)};
        ASSERT_NE(owner.array, nullptr);
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(owner.array, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
        EXPECT_EQ(SafeArrayGetElemsize(owner.array), c.size);
        EXPECT_EQ(SafeArrayGetDim(owner.array), 1u);
    }
    // VT_EMPTY and an array type give no vector, only nullptr.
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_ARRAY | VT_BSTR, 0, 1), nullptr);
}

TEST(SafeArray, ReportsBoundsOfDimensionOne) {
    struct Case {
        LONG lower;
        ULONG count;
        LONG upper;
    };
    // The upper bound is lower + count - 1. {0,3} gives 2, {5,1} gives 5, the empty {0,0} gives -1
    // and {-2,2} gives -1.
    for (const Case& c : {Case{0, 3, 2}, Case{5, 1, 5}, Case{0, 0, -1}, Case{-2, 2, -1}}) {
        ArrayOwner owner{SafeArrayCreateVector(VT_I4, c.lower, c.count)};
        LONG bound = 99;
        EXPECT_EQ(SafeArrayGetLBound(owner.array, 1, &bound), S_OK);
        EXPECT_EQ(bound, c.lower);
        EXPECT_EQ(SafeArrayGetUBound(owner.array, 1, &bound), S_OK);
        EXPECT_EQ(bound, c.upper);
        // Dimensions are numbered from 1, so 0 and 2 are out of range for a vector.
        EXPECT_EQ(SafeArrayGetLBound(owner.array, 2, &bound), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetUBound(owner.array, 0, &bound), DISP_E_BADINDEX);
    }
}

TEST(SafeArray, NullArgumentsAreInvalid) {
    ArrayOwner owner{SafeArrayCreateVector(VT_I4, 0, 1)};
    void* data = nullptr;
    LONG bound = 0;
    LONG index = 0;
    VARTYPE vt = VT_EMPTY;
    SAFEARRAY* copy = nullptr;
    EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(owner.array, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayUnaccessData(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetUBound(owner.array, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(nullptr, &index, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(owner.array, nullptr, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(owner.array, &index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(nullptr, &index, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(owner.array, &index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCopy(owner.array, nullptr), E_INVALIDARG);
    // A null array reports zero dimensions, and destroying it succeeds.
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, DestroyFailsWhileAccessedAndUnaccessMustMatch) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 1);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &first), S_OK);
    // AccessData nests: each call adds a lock and returns the same data pointer.
    ASSERT_EQ(SafeArrayAccessData(array, &second), S_OK);
    EXPECT_EQ(first, second);
    static_cast<BSTR*>(first)[0] = SysAllocString(u"kept");

    // With two locks, and again with one, Destroy refuses and frees nothing, as the element read
    // below shows.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(std::u16string_view(static_cast<BSTR*>(first)[0]), u"kept");
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // A third UnaccessData finds no lock left and gives E_UNEXPECTED. Destroy then succeeds and
    // frees the kept string.
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, BstrElementsRoundTripWithEmbeddedNulsAndNull) {
    ArrayOwner owner{SafeArrayCreateVector(VT_BSTR, 1, 3)};
    const char16_t withNul[] = {u'a', 0, u'b'};
    BSTR texts[] = {SysAllocStringLen(withNul, 3), nullptr, SysAllocString(u"")};
    for (LONG i = 1; i <= 3; ++i) {
        // PutElement copies each BSTR, a null one as null, so the test still owns and frees its
        // own texts.
        ASSERT_EQ(SafeArrayPutElement(owner.array, &i, texts[i - 1]), S_OK);
    }
    for (LONG i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // read starts non-null so that the null case shows GetElement wrote nullptr.
        BSTR read = reinterpret_cast<BSTR>(1);
        ASSERT_EQ(SafeArrayGetElement(owner.array, &i, &read), S_OK);
        if (texts[i - 1] == nullptr) {
            EXPECT_EQ(read, nullptr);
        } else {
            EXPECT_NE(read, texts[i - 1]);
            // GetElement hands back a new copy, which the caller frees. SysStringLen bounds the
            // comparison so the embedded NUL counts.
            EXPECT_EQ(std::u16string_view(read, SysStringLen(read)),
                      std::u16string_view(texts[i - 1], SysStringLen(texts[i - 1])));
        }
        SysFreeString(read);
        SysFreeString(texts[i - 1]);
    }
    // Replacing an element frees the old one.
    LONG first = 1;
    // The _bstr_t temporary dies at the end of this statement. The array keeps its own copy and
    // frees the a-NUL-b string it replaces.
    EXPECT_EQ(SafeArrayPutElement(owner.array, &first, _bstr_t(u"new").GetBSTR()), S_OK);
    // With lower bound 1 and 3 elements, indices 0 and 4 lie outside.
    for (LONG outside : {0, 4}) {
        BSTR read = nullptr;
        EXPECT_EQ(SafeArrayGetElement(owner.array, &outside, &read), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(owner.array, &outside, read), DISP_E_BADINDEX);
    }
}

TEST(SafeArray, NumbersRoundTrip) {
    ArrayOwner bytes{SafeArrayCreateVector(VT_UI1, 0, 2)};
    ArrayOwner longs{SafeArrayCreateVector(VT_I4, 0, 2)};
    LONG index = 1;
    BYTE byte = 0xFE;
    LONG value = -7;
    ASSERT_EQ(SafeArrayPutElement(bytes.array, &index, &byte), S_OK);
    ASSERT_EQ(SafeArrayPutElement(longs.array, &index, &value), S_OK);
    byte = 0;
    value = 0;
    ASSERT_EQ(SafeArrayGetElement(bytes.array, &index, &byte), S_OK);
    ASSERT_EQ(SafeArrayGetElement(longs.array, &index, &value), S_OK);
    EXPECT_EQ(byte, 0xFE);
    EXPECT_EQ(value, -7);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes.array, &data), S_OK);
    // Element 0 was never written and reads 0, so creation zero-fills the data.
    EXPECT_EQ(static_cast<BYTE*>(data)[0], 0);
    EXPECT_EQ(static_cast<BYTE*>(data)[1], 0xFE);
    EXPECT_EQ(SafeArrayUnaccessData(bytes.array), S_OK);
}

TEST(SafeArray, InterfaceAndVariantElementsAreOwned) {
    FakeDispatch* object = FakeDispatch::Create();
    {
        ArrayOwner objects{SafeArrayCreateVector(VT_DISPATCH, 0, 2)};
        ArrayOwner variants{SafeArrayCreateVector(VT_VARIANT, 0, 1)};
        LONG index = 0;
        ASSERT_EQ(SafeArrayPutElement(objects.array, &index, static_cast<IDispatch*>(object)),
                  S_OK);
        // PutElement adds a reference, making 2, and GetElement adds one for the caller, making 3,
        // which the Release gives back.
        EXPECT_EQ(object->Refs(), 2u);
        IDispatch* read = nullptr;
        ASSERT_EQ(SafeArrayGetElement(objects.array, &index, &read), S_OK);
        EXPECT_EQ(read, object);
        EXPECT_EQ(object->Refs(), 3u);
        read->Release();

        _variant_t text(u"in a variant");
        ASSERT_EQ(SafeArrayPutElement(variants.array, &index, &text), S_OK);
        _variant_t back;
        ASSERT_EQ(SafeArrayGetElement(variants.array, &index, &back), S_OK);
        EXPECT_EQ(back.vt, VT_BSTR);
        // A VARIANT element is copied deeply: the BSTR read back is a new string.
        EXPECT_NE(back.bstrVal, text.bstrVal);
        EXPECT_EQ(std::u16string_view(back.bstrVal), u"in a variant");
    }
    // Destroying the array at the end of the block released its reference.
    EXPECT_EQ(object->Refs(), 1u);
    object->Release();
    EXPECT_EQ(FakeDispatch::Alive(), 0);
}

TEST(SafeArray, CopyIsDeepAndUnlocked) {
    ArrayOwner original{SafeArrayCreateVector(VT_BSTR, 2, 2)};
    LONG index = 3;
    ASSERT_EQ(SafeArrayPutElement(original.array, &index, _bstr_t(u"two").GetBSTR()), S_OK);
    void* data = nullptr;
    // The original stays locked while it is copied.
    ASSERT_EQ(SafeArrayAccessData(original.array, &data), S_OK);

    SAFEARRAY* copied = nullptr;
    ASSERT_EQ(SafeArrayCopy(original.array, &copied), S_OK);
    ArrayOwner copy{copied};
    // The copy does not inherit the original's lock.
    EXPECT_EQ(copy.array->cLocks, 0u);
    LONG bound = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy.array, 1, &bound), S_OK);
    EXPECT_EQ(bound, 2);
    BSTR* originalTexts = static_cast<BSTR*>(data);
    BSTR* copiedTexts = static_cast<BSTR*>(copy.array->pvData);
    // Index 3 with lower bound 2 is the second element. The unwritten first copies as null and the
    // second as a new string.
    EXPECT_EQ(copiedTexts[0], nullptr);
    EXPECT_NE(copiedTexts[1], originalTexts[1]);
    EXPECT_EQ(std::u16string_view(copiedTexts[1]), u"two");
    // The copy's owner is destroyed first and the original's after it. The original must be
    // unlocked before then, or its Destroy fails.
    EXPECT_EQ(SafeArrayUnaccessData(original.array), S_OK);
}

}  // namespace
