#pragma once
// ATL's message maps. A class derived from CMessageMap lists its handlers between
// BEGIN_MSG_MAP and END_MSG_MAP; the first entry that matches handles the message, unless its
// handler sets bHandled to FALSE, which passes the message on to the entries below.
//
//   BEGIN_MSG_MAP(MyDialog)
//       MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
//       COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
//   END_MSG_MAP()
//
// MESSAGE_HANDLER's handler: LRESULT (UINT message, WPARAM, LPARAM, BOOL& bHandled).
// COMMAND_HANDLER's handler: LRESULT (WORD notifyCode, WORD id, HWND control, BOOL& bHandled),
// called for WM_COMMAND of that control id and notification code.

#include "platform/ui/WindowTypes.h"

namespace ATL {

class CMessageMap {
public:
    // True when the message was handled, with its answer in `lResult`.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& lResult, DWORD dwMsgMapID = 0) = 0;

protected:
    ~CMessageMap() = default;
};

}  // namespace ATL

#define BEGIN_MSG_MAP(theClass)                                                   \
public:                                                                           \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, \
                              LRESULT& lResult, DWORD dwMsgMapID = 0) override {  \
        static_cast<void>(hWnd);                                                  \
        static_cast<void>(dwMsgMapID);                                            \
        BOOL bHandled = TRUE;

#define MESSAGE_HANDLER(msg, func)                      \
    if (uMsg == (msg)) {                                \
        bHandled = TRUE;                                \
        lResult = func(uMsg, wParam, lParam, bHandled); \
        if (bHandled) {                                 \
            return TRUE;                                \
        }                                               \
    }

#define COMMAND_HANDLER(id, code, func)                                                           \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {               \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled) {                                                                           \
            return TRUE;                                                                          \
        }                                                                                         \
    }

#define END_MSG_MAP()            \
    static_cast<void>(uMsg);     \
    static_cast<void>(wParam);   \
    static_cast<void>(lParam);   \
    static_cast<void>(lResult);  \
    static_cast<void>(bHandled); \
    return FALSE;                \
    }
