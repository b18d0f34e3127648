#pragma once
// The base of the program's dialogs, over ATL's CDialogImpl<T>. When the dialog initialises
// it expands brand tokens in its title, measures the window and the DPI, anchors the
// registered controls and, when the setting "KIVO.SaveDialogCoordinates" is on, restores the
// rectangle saved in the setting "Coords_" + T::kDialogClassName (DialogPlacement.h). The
// program reads that setting but never writes it.
//
// A dialog class T derives from LSDialogBase<T>, names its template (`enum { IDD = ... }`)
// and its class name (`static constexpr const char16_t* kDialogClassName`), registers its
// controls in its constructor and routes WM_INITDIALOG to its OnInitDialog override, which
// calls this one first.

#include <optional>
#include <string>
#include <vector>

#include "CorvaneCommon/BrandTokens.h"
#include "CorvaneCommon/CStdStr.h"
#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LSSetting.h"
#include "KIVOHPRMSync/com/DialogPlacement.h"
#include "KIVOHPRMSync/com/ILSDialogBase.h"
#include "platform/ui/CDialogImpl.h"

template <class TBase>
class LSDialogBaseImpl : public TBase, public ILSDialogBase {
public:
    void AddControl(DialogControl* control) override { _controls.push_back(control); }
    HWND GetHwnd() override { return this->m_hWnd; }

protected:
    std::vector<DialogControl*> _controls;  // registered, in order; not owned
};

template <class T>
class LSDialogBase : public LSDialogBaseImpl<ATL::CDialogImpl<T>> {
public:
    // The base part of WM_INITDIALOG; handles the message and answers TRUE.
    virtual LRESULT OnInitDialog(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                 BOOL& handled) {
        ExpandTitle();
        handled = TRUE;
        RECT window{};
        this->GetWindowRect(&window);
        _initialWidth = window.right - window.left;
        _initialHeight = window.bottom - window.top;
        const std::optional<RECT> workArea = MonitorWorkArea(this->m_hWnd);
        _saveCoordinates = LSSetting::GetInstance().GetUserDword(u"KIVO.SaveDialogCoordinates", 0);
        _dpiPercent = DpiPercent(GetDpiScaleFactor(this->m_hWnd));
        AnchorControls();
        if (_saveCoordinates != 0) {
            const CStdStr saved =
                LSSetting::GetInstance().GetUserString(GetCoordinatesSettingName(), CStdStr());
            if (const auto placed = RestoredWindowRect(window, workArea, saved, _dpiPercent)) {
                this->SetWindowPos(nullptr, &*placed, SWP_NOZORDER);
            }
        }
        return TRUE;
    }

    // Shrinks the window to its monitor's work area, keeping its top-left corner.
    virtual void FitToMonitorWorkArea() {
        RECT window{};
        this->GetWindowRect(&window);
        const std::optional<RECT> workArea = MonitorWorkArea(this->m_hWnd);
        if (!workArea) {
            return;
        }
        if (const auto fitted = FittedWindowRect(window, *workArea)) {
            _initialWidth = fitted->right - fitted->left;
            _initialHeight = fitted->bottom - fitted->top;
            this->MoveWindow(&*fitted, TRUE);
        }
    }

protected:
    CStdStr GetControlText(HWND control) const {
        ATL::CWindow window(control);
        std::u16string text(static_cast<std::size_t>(window.GetWindowTextLength()) + 1, u'\0');
        text.resize(static_cast<std::size_t>(
            window.GetWindowText(text.data(), static_cast<int>(text.size()))));
        return CStdStr(std::move(text));
    }

    CStdStr GetCoordinatesSettingName() const { return CStdStr(u"Coords_") + T::kDialogClassName; }

    // Records the control's anchor when its flags ask for one.
    void AddAnchor(HWND control, DWORD flags, const RECT& client) {
        RECT rect{};
        if ((flags & AnchorDroppedCombo) != 0) {
            ::SendMessageW(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect));
        } else {
            ::GetWindowRect(control, &rect);
        }
        this->ScreenToClient(&rect);
        if (const auto anchor = MakeControlAnchor(control, flags, rect, client)) {
            _anchors.push_back(*anchor);
        }
    }

    // Runs a message handler's body: an exception is logged by the interface guard under
    // `name` and the dialog runs on. Answers 0.
    template <class Body>
    static LRESULT GuardedHandler(const char* name, const char* file, int line, Body&& body) {
        try {
            body();
        } catch (...) {
            HandleInterfaceException(name, file, line, nullptr);
        }
        return 0;
    }

    LONG _initialHeight = 0;     // window height at initialisation or after a fit, in pixels
    LONG _initialWidth = 0;      // window width, likewise
    DWORD _saveCoordinates = 0;  // "KIVO.SaveDialogCoordinates", read at initialisation
    LONG _dpiPercent = 0;        // the window's DPI as a percentage of 96 DPI
    std::vector<ControlAnchor> _anchors;

private:
    void ExpandTitle() {
        constexpr int kTitleLength = 512;
        std::u16string buffer(kTitleLength, u'\0');
        buffer.resize(static_cast<std::size_t>(this->GetWindowText(buffer.data(), kTitleLength)));
        CStdStr title(std::move(buffer));
        this->SetWindowText(ExpandBrandTokens(title).c_str());
    }

    void AnchorControls() {
        RECT client{};
        this->GetClientRect(&client);
        _anchors.clear();
        for (DialogControl* control : this->_controls) {
            control->hwnd = this->GetDlgItem(control->id);
            if (control->hwnd != nullptr) {
                AddAnchor(control->hwnd, control->anchorFlags, client);
            }
        }
    }
};
