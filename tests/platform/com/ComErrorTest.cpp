/*
 * Tests _com_error and the per-thread error information. For _com_error it covers system texts for
 * known HRESULTs, fallback texts for unknown codes, and errors that carry an IErrorInfo's
 * description, source and GUID. It also checks reference sharing between copies, how SetErrorInfo
 * and GetErrorInfo hand the object over on one thread only, and that _com_issue_error and
 * _com_issue_errorex without a reporting object leave the thread's info in place.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <thread>

#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"

namespace {

constexpr IID someInterface = platform::GuidOf("{1CA22CB8-CB9F-42D7-B311-EE45DA17CA92}");

// An error information object with the given texts, one reference for the caller.
IErrorInfo* MakeErrorInfo(const char16_t* description, const char16_t* source) {
    ICreateErrorInfoPtr created;
    EXPECT_EQ(CreateErrorInfo(&created), S_OK);
    created->SetGUID(someInterface);
    created->SetDescription(const_cast<char16_t*>(description));
    created->SetSource(const_cast<char16_t*>(source));
    // The smart pointer queries IErrorInfo and holds that reference; Detach passes it to the
    // caller while `created` releases its own.
    IErrorInfoPtr info(created);
    return info.Detach();
}

std::u16string_view Text(const _bstr_t& text) {
    // Built from the length so embedded NULs survive; it points into `text` and is only valid
    // while that string lives.
    return {text.GetBSTR(), text.length()};
}

TEST(ComError, WithoutErrorInfoHasOnlyTheSystemText) {
    const _com_error error(E_INVALIDARG);
    EXPECT_EQ(error.Error(), E_INVALIDARG);
    EXPECT_TRUE(!error.Description());
    EXPECT_TRUE(!error.Source());
    EXPECT_EQ(error.GUID(), GUID_NULL);
    EXPECT_EQ(error.ErrorInfo(), nullptr);
    EXPECT_EQ(std::u16string_view(error.ErrorMessage()), u"The parameter is incorrect.");
}

TEST(ComError, SystemTexts) {
    struct Case {
        HRESULT hr;
        std::u16string_view text;
        WORD wcode;
    };
    // Unknown codes read as "Unknown error 0x" plus eight hex digits. Codes from 0x80040200 up map
    // to an IDispatch error number: 0x80040201 minus 0x80040200 gives WCode 1.
    const Case cases[] = {
        {E_FAIL, u"Unspecified error", 0},
        {E_NOTIMPL, u"Not implemented", 0},
        {E_NOINTERFACE, u"No such interface supported", 0},
        {E_POINTER, u"Invalid pointer", 0},
        {E_ABORT, u"Operation aborted", 0},
        {E_UNEXPECTED, u"Catastrophic failure", 0},
        {E_ACCESSDENIED, u"Access is denied.", 0},
        {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation.",
         0},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.",
         0},
        {LS_HRESULT(0x80001234), u"Unknown error 0x80001234", 0},
        {LS_HRESULT(0x00000002), u"Unknown error 0x00000002", 0},
        {LS_HRESULT(0x80040201), u"IDispatch error #1", 1},
    };
    for (const Case& c : cases) {
        const _com_error error(c.hr);
        EXPECT_EQ(std::u16string_view(error.ErrorMessage()), c.text);
        EXPECT_EQ(error.WCode(), c.wcode);
    }
}

TEST(ComError, CarriesTheErrorInfoItIsGiven) {
    IErrorInfo* info = MakeErrorInfo(u"Record not found", u"ServiceAPI");
    const _com_error error(E_FAIL, info);  // takes the reference over
    EXPECT_EQ(Text(error.Description()), u"Record not found");
    EXPECT_EQ(Text(error.Source()), u"ServiceAPI");
    EXPECT_EQ(error.GUID(), someInterface);
    // The message still comes from the HRESULT, not from the carried description.
    EXPECT_EQ(std::u16string_view(error.ErrorMessage()), u"Unspecified error");

    // Copies share the object; each holds a reference.
    _com_error copy = error;
    // With true the error adds a reference rather than taking one; the assignment releases the
    // copy's previous one.
    copy = _com_error(E_ABORT, info, true);
    EXPECT_EQ(copy.Error(), E_ABORT);
    EXPECT_EQ(Text(copy.Description()), u"Record not found");
    // ErrorInfo returns a new reference, so false takes it over instead of adding another.
    IErrorInfoPtr held(error.ErrorInfo(), false);
    EXPECT_EQ(held, info);
}

TEST(ComError, ErrorInfoWithoutDescriptionReadsAsNull) {
    ICreateErrorInfoPtr created;
    ASSERT_EQ(CreateErrorInfo(&created), S_OK);
    // A description never set reads as null, and a GUID never set reads as GUID_NULL.
    const _com_error error(E_FAIL, IErrorInfoPtr(created).Detach());
    EXPECT_TRUE(!error.Description());
    EXPECT_EQ(error.GUID(), GUID_NULL);
}

TEST(ThreadErrorInfo, GetTakesItOverAndClearsIt) {
    // The sentinel shows that S_FALSE still writes null to the out pointer.
    IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);

    IErrorInfoPtr info(MakeErrorInfo(u"first", nullptr), false);
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);  // setting again replaces, no extra reference
    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, info);
    taken->Release();
    // Getting the info clears the thread's slot, so a second get finds nothing.
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);

    // The reserved first argument must be 0, and a null out pointer is refused.
    EXPECT_EQ(SetErrorInfo(1, info), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ThreadErrorInfo, BelongsToOneThread) {
    IErrorInfoPtr info(MakeErrorInfo(u"mine", nullptr), false);
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    HRESULT other = S_OK;
    std::thread([&] {
        IErrorInfo* seen = nullptr;
        other = GetErrorInfo(0, &seen);
        // Left set on purpose: the thread's end releases it.
        SetErrorInfo(0, IErrorInfoPtr(MakeErrorInfo(u"left behind", nullptr), false));
    }).join();
    // Another thread does not see this thread's info.
    EXPECT_EQ(other, S_FALSE);
    IErrorInfoPtr mine;
    EXPECT_EQ(GetErrorInfo(0, &mine), S_OK);
    // The other thread's own info does not replace this thread's.
    EXPECT_EQ(mine, info);
}

TEST(ComIssueError, ErrorExWithoutAnObjectLeavesTheThreadsErrorInfo) {
    // Only an object that reports errors for the interface hands its error info over (see
    // the import wrapper tests); without one the info stays with the thread.
    ASSERT_EQ(SetErrorInfo(0, IErrorInfoPtr(MakeErrorInfo(u"from callee", u"src"), false)), S_OK);
    try {
        // With no object to ask, the callee's info is not taken, so the error has no description.
        _com_issue_errorex(E_ACCESSDENIED, nullptr, someInterface);
        FAIL();
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_ACCESSDENIED);
        EXPECT_TRUE(!error.Description());
    }
    IErrorInfoPtr left;
    // The callee's info is still there for the thread to read.
    EXPECT_EQ(GetErrorInfo(0, &left), S_OK);
}

TEST(ComIssueError, PlainErrorLeavesTheThreadsErrorInfo) {
    IErrorInfoPtr info(MakeErrorInfo(u"unrelated", nullptr), false);
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    try {
        _com_issue_error(E_POINTER);
        FAIL();
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
        EXPECT_EQ(error.ErrorInfo(), nullptr);
    }
    IErrorInfoPtr left;
    // The unrelated info set before the throw is still with the thread.
    EXPECT_EQ(GetErrorInfo(0, &left), S_OK);
}

}  // namespace
