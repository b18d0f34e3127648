/*
 * Builds the texts of an HTTP failure: a display line with message and status, followed by a
 * string resource that explains the status when a fixed table lists it. It also builds a
 * tab-separated form that carries status and message only.
 */
#include "KIVOCommon/http/LSHttpError.h"

#include <initializer_list>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"

namespace {

struct FriendlyText {
    UINT resourceId;
    std::initializer_list<LONG> statuses;
};

// The string resource that explains a status; 0 when none does.
UINT FriendlyTextId(LONG status) {
    // A linear scan in row order; the first row listing the status wins, and an unlisted status
    // gives 0. For example, 12002 gives 4010 and 0 gives 4000.
    static const FriendlyText table[] = {
        {4000, {0}},
        {4009, {415}},
        {4010, {12001, 12002, 12003, 12004, 12009, 12010, 12011, 12012, 12016, 12017,
                12018, 12020, 12021, 12022, 12024, 12025, 12026, 12027, 12028, 12036}},
        {4011, {12019}},
        {4012, {12005}},
        {4013, {12006}},
        {4014, {12007}},
        {4015, {12008}},
        {4016, {12013, 12014, 12015, 12046}},
        {4017, {12023}},
        {4018, {12029}},
        {4019, {12030}},
        {4020, {12031}},
        {4021, {12032}},
        {4022, {12033}},
        {4023, {12034}},
        {4024, {12041, 12042, 12043}},
        {4025, {12047, 12049, 12050}},
        {4026, {12040, 12048, 12052}},
        {4027, {12053}},
        {4028, {12037, 12038, 12044, 12045, 12054, 12055, 12056, 12057}},
        {4029, {12150}},
        {4030, {12151}},
        {4032, {12152}},
        {4033, {12153}},
        {4034, {12154}},
        {4035, {12155}},
        {4036, {12156}},
        {4037, {12160}},
        {4038, {12161}},
        {4039, {12162}},
        {4040, {12168}},
    };
    for (const auto& row : table) {
        for (LONG listed : row.statuses) {
            if (listed == status) {
                return row.resourceId;
            }
        }
    }
    return 0;
}

}  // namespace

// With no body and a Retry-After of 0, BusyServerWait falls back to its default delay for this
// error.
LSHttpError::LSHttpError(LONG status, const CStdStr& message)
    : LSHttpError(status, message, CStdStr(), 0) {}

LSHttpError::LSHttpError(LONG status, const CStdStr& message, const CStdStr& responseBody,
                         LONG retryAfterSeconds)
    : status(status),
      message(message),
      retryAfterSeconds(retryAfterSeconds),
      responseBody(responseBody) {}

CStdStr LSHttpError::GetDisplayText() const {
    // Status 415 with message "Unknown" gives "Error (415)", then resource 4009's text in
    // parentheses on a second line.
    const CStdStr text = message == u"Unknown" ? CStdStr(u"Error") : message;
    const CStdStr withStatus = FormatString(u"%s (%d)", text, status);
    const CStdStr friendly = GetFriendlyText();
    return friendly.empty() ? withStatus : FormatString(u"%s\n(%s)", withStatus, friendly);
}

CStdStr LSHttpError::GetFriendlyText() const {
    const UINT id = FriendlyTextId(status);
    // Id 0 yields empty text without any resource lookup.
    return id == 0 ? CStdStr() : CStdStr(id);
}

CStdStr LSHttpError::ToString() const {
    // Body and Retry-After are not written, so FromString brings them back empty and 0.
    return FormatString(u"%d\t%s", status, message);
}

LSHttpError LSHttpError::FromString(const CStdStr& text) {
    const std::size_t tab = text.find(u'\t');
    if (tab == std::u16string::npos) {
        LS_LOG_ERROR << "Failed to create HttpError from string - " << text;
        throw E_INVALIDARG;
    }
    // Splits at the first tab only, so "503\tBusy\tx" gives status 503 and message "Busy\tx".
    return LSHttpError(ToInt(CStdStr(text.substr(0, tab))), CStdStr(text.substr(tab + 1)));
}
