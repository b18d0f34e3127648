/*
 * The Add Folder dialog's template, its list of record types, the OK button's enabled state, and
 * the results it takes when the user confirms.
 */
#include "KIVOHPRMSync/com/LSAddFolderDialog.h"

namespace {

// CB_ERR (-1) when nothing is selected, otherwise a zero-based index. That index matches
// _recordTypes because the combo has no CBS_SORT, so CB_ADDSTRING appends in the vector's order.
LRESULT Selection(HWND combo) {
    return ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
}

}  // namespace

LSAddFolderDialog::LSAddFolderDialog() {
    // A function-local static runs the template registration once per process, however many
    // dialogs are built.
    static const bool registered = (platform::AddDialogTemplate(Template()), true);
    static_cast<void>(registered);
    // These controls have anchor flags 0, so MakeControlAnchor records no anchor for them.
    // Initialisation only fills in their hwnd, which the handlers below use.
    AddControl(&_typeCombo);
    AddControl(&_nameEdit);
    AddControl(&_okButton);
}

platform::DialogTemplate LSAddFolderDialog::Template() {
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    // OK starts disabled through WS_DISABLED and only UpdateOkButton enables it. The combo's
    // height of 44 is its dropped-down list height.
    return {
        IDD_ADDFOLDER,
        u"Add Folder",
        {0, 0, 195, 92},
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS | DS_CENTER,
        {u"MS Shell Dlg", 8, 400, 1},
        {{u"STATIC", -1, u"Folder Name:", {7, 18, 68, 8}, kChild | WS_GROUP},
         {u"EDIT",
          IDC_FOLDERNAME,
          u"",
          {84, 18, 102, 14},
          kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
         {u"STATIC", -1, u"Record Type:", {7, 48, 67, 8}, kChild | WS_GROUP},
         {u"COMBOBOX",
          IDC_RECORDTYPE,
          u"",
          {84, 48, 102, 44},
          kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST},
         {u"BUTTON",
          IDOK,
          u"OK",
          {84, 72, 50, 14},
          kChild | WS_DISABLED | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {u"BUTTON", IDCANCEL, u"Cancel", {138, 72, 50, 14}, kChild | WS_TABSTOP}}};
}

LRESULT LSAddFolderDialog::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // The base must run first because it fills each registered control's hwnd, which every message
    // sent below depends on.
    LSDialogBase::OnInitDialog(message, wParam, lParam, handled);
    for (const RecordTypeEntry& type : _recordTypes) {
        ::SendMessageW(_typeCombo.hwnd, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(type.Name.c_str()));
    }
    ::SendMessageW(_typeCombo.hwnd, CB_SETCURSEL, 0, 0);
    ::SetFocus(_nameEdit.hwnd);
    return FALSE;
}

LRESULT LSAddFolderDialog::OnOK(WORD, WORD, HWND, BOOL&) {
    const LRESULT selected = Selection(_typeCombo.hwnd);
    // With no selection (-1) or an index past the list, nothing is stored and the dialog stays
    // open.
    if (selected < 0 || static_cast<std::size_t>(selected) >= _recordTypes.size()) {
        return 0;
    }
    _folderName = GetControlText(_nameEdit.hwnd).Trim();
    _recordTypeUri = _recordTypes[static_cast<std::size_t>(selected)].Uri;
    EndDialog(IDOK);
    return 0;
}

LRESULT LSAddFolderDialog::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT LSAddFolderDialog::OnCbnSelchangeType(WORD, WORD, HWND, BOOL&) {
    return GuardedHandler("LSAddFolderDialog::OnCbnSelchangeType", __FILE__, __LINE__,
                          [this] { UpdateOkButton(); });
}

LRESULT LSAddFolderDialog::OnChangedText(WORD, WORD, HWND, BOOL&) {
    return GuardedHandler("LSAddFolderDialog::OnChangedText", __FILE__, __LINE__,
                          [this] { UpdateOkButton(); });
}

void LSAddFolderDialog::UpdateOkButton() {
    CStdStr name = GetControlText(_nameEdit.hwnd);
    // Selection gives CB_ERR when nothing is selected, for example when the list is empty. In that
    // case OK stays disabled even when a name is typed.
    const bool enable = !name.Trim().empty() && Selection(_typeCombo.hwnd) != CB_ERR;
    ::EnableWindow(_okButton.hwnd, enable ? TRUE : FALSE);
}
