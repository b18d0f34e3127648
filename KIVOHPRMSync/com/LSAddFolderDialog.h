#pragma once
// The Add Folder dialog: the user names a new folder and picks one of the record types on
// offer. The caller fills _recordTypes, runs the dialog with DoModal and, after IDOK, reads
// _folderName (trimmed) and _recordTypeUri. OK is enabled while the trimmed name is not empty
// and a record type is selected; Cancel, Escape and closing the window answer IDCANCEL.

#include "CorvaneCommon/CStdStr.h"
#include "KIVOHPRMSync/com/LSDialogBase.h"
#include "KIVOHPRMSync/filter/RecordTypeEntry.h"
#include "platform/ui/DialogTemplate.h"

// Dialog template 201 and its controls.
constexpr WORD IDD_ADDFOLDER = 201;
constexpr int IDC_FOLDERNAME = 201;
constexpr int IDC_RECORDTYPE = 202;

class LSAddFolderDialog : public LSDialogBase<LSAddFolderDialog> {
public:
    enum { IDD = IDD_ADDFOLDER };
    static constexpr const char16_t* kDialogClassName = u"LSAddFolderDialog";

    // Registers the three controls; the first dialog of the process registers template 201.
    LSAddFolderDialog();

    BEGIN_MSG_MAP(LSAddFolderDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
    COMMAND_HANDLER(IDC_RECORDTYPE, CBN_SELCHANGE, OnCbnSelchangeType)
    COMMAND_HANDLER(IDC_FOLDERNAME, EN_UPDATE, OnChangedText)
    END_MSG_MAP()

    // Lists the record types' names in order, selects the first and puts the focus into the
    // name; answers FALSE (focus set).
    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

    // Template 201 "Add Folder", in dialog units.
    static platform::DialogTemplate Template();

    CStdStr _folderName;             // result: the name, trimmed
    LONGLONG _recordTypeUri = 0;     // result: the Uri of the chosen record type
    RecordTypeEntries _recordTypes;  // on offer, in display order; set before DoModal

private:
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCbnSelchangeType(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChangedText(WORD code, WORD id, HWND control, BOOL& handled);
    // OK is enabled exactly when the trimmed name is not empty and a type is selected.
    void UpdateOkButton();

    DialogControl _typeCombo{nullptr, IDC_RECORDTYPE, 0};
    DialogControl _nameEdit{nullptr, IDC_FOLDERNAME, 0};
    DialogControl _okButton{nullptr, IDOK, 0};
};
