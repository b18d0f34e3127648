/*
 * Declares the COM interface over a repository's field set, as pure virtual raw methods in a fixed
 * vtable order, each with an inline wrapper. Every method with a single out value is wrapped
 * through platform::CallRaw. Methods with no out value, or with two or three out texts, go through
 * the private Check instead. In those, the out BSTRs land directly in the caller's variables, and
 * by COM's rule the caller frees them. getFieldInfo links this interface to the per-field one,
 * which is why ILSKIVOFieldInfo.h is included whole rather than only declared.
 */
#pragma once
// ILSKIVOFieldSetInfo: the host's view of a repository's field set (record types on offer,
// displayed fields, one field-info object per field, views), methods in slot order after
// IUnknown's. Each raw_ method has the wrapper a type-library import gives: the same name
// without raw_, returning the out value (or, with several outs, the HRESULT) and throwing
// _com_error with this interface's IID on failure.
//
// Argument types the callers leave open, chosen once: the third argument of
// raw_initializeFromReposWithDefaultContentType is a text (raw_initializeFromContentTypeId
// passes its fourth text on in it); a view is named by a BSTR; raw_getViewExtraA/B take
// (view, index, two BSTR outs) and raw_getViewExtraC (view, index, three BSTR outs). The
// host's long is LONG.

#include "hostapi/ILSKIVOFieldInfo.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

// The class is declared again so this header names ILSPropertyMap itself, not only through the
// included header; repeating a class declaration is allowed.
class ILSPropertyMap;

class ILSKIVOFieldSetInfo;
// This GUID and the slot order below together form the contract with the host's object; changing
// either one breaks calls into it.
LS_DECLARE_INTERFACE_ID(ILSKIVOFieldSetInfo, "{1CA22CB8-CB9F-42D7-B311-EE45DA17CA92}");

class ILSKIVOFieldSetInfo : public IUnknown {
public:
    // The third BSTR stays in the signature even though the wrapper calls it unused. Dropping it
    // would change the argument layout of this slot, which the host's implementation expects.
    virtual HRESULT raw_initializeFromReposWithDefaultContentType(ILSPropertyMap* repository,
                                                                  BSTR contentTypeIds,
                                                                  BSTR unused) = 0;
    virtual HRESULT raw_initializeFromReposWithAllFields(ILSPropertyMap* repository,
                                                         ILSPropertyMap* folder) = 0;
    // contentTypeIds comes before contentTypeId, as in the first initializer. Both are BSTR, so
    // swapping them compiles without any complaint.
    virtual HRESULT raw_initializeFromContentTypeId(ILSPropertyMap* repository, BSTR contentTypeIds,
                                                    BSTR contentTypeId, BSTR extra) = 0;
    virtual HRESULT raw_getShowPropertyPages(VARIANT_BOOL* show) = 0;
    // The out value is an interface pointer; the wrapper hands it back as ILSKIVOFieldInfoPtr,
    // which then holds the reference.
    virtual HRESULT raw_getFieldInfo(BSTR propertyName, ILSKIVOFieldInfo** fieldInfo) = 0;
    virtual HRESULT raw_getDefaultContentTypeForFolder(BSTR* contentTypeId) = 0;
    // The name comes first and the id second, the reverse of the order in the method's name.
    virtual HRESULT raw_getDefaultContentTypeIdNameForFolder(BSTR* name, BSTR* contentTypeId) = 0;
    virtual HRESULT raw_getDefaultContentTypeForFolderMessage(ILSPropertyMap* item,
                                                              BSTR* contentTypeId) = 0;
    virtual HRESULT raw_getMessageContentType(ILSPropertyMap* item, BSTR* contentTypeId) = 0;
    // The count tells how many entries the indexed getter below serves; each entry yields a name
    // and an id through two out texts.
    virtual HRESULT raw_getNewDocContentTypesInOrderForFolderCount(LONG* count) = 0;
    virtual HRESULT raw_getNewDocContentTypesInOrderForFolderInfo(LONG index, BSTR* name,
                                                                  BSTR* contentTypeId) = 0;
    // Visible fields and all fields are two separate lists, each with a count and an indexed name
    // getter.
    virtual HRESULT raw_getVisibleFieldCount(LONG* count) = 0;
    virtual HRESULT raw_getVisibleFieldName(LONG index, BSTR* name) = 0;
    virtual HRESULT raw_getAllFieldCount(LONG* count) = 0;
    virtual HRESULT raw_getAllFieldName(LONG index, BSTR* name) = 0;
    virtual HRESULT raw_getDefaultViewName(BSTR* name) = 0;
    virtual HRESULT raw_getViewCount(LONG* count) = 0;
    virtual HRESULT raw_getViewName(LONG index, BSTR* name) = 0;
    // Every per-view list takes the view as its first argument, both in its count and in each
    // indexed getter.
    virtual HRESULT raw_getViewFieldCount(BSTR view, LONG* count) = 0;
    virtual HRESULT raw_getViewFieldName(BSTR view, LONG index, BSTR* name) = 0;
    virtual HRESULT raw_getViewExtraACount(BSTR view, LONG* count) = 0;
    // A and B share one shape of two out texts per entry, while C below gives three; each list has
    // its own count getter taking the same view.
    virtual HRESULT raw_getViewExtraA(BSTR view, LONG index, BSTR* first, BSTR* second) = 0;
    virtual HRESULT raw_getViewExtraBCount(BSTR view, LONG* count) = 0;
    virtual HRESULT raw_getViewExtraB(BSTR view, LONG index, BSTR* first, BSTR* second) = 0;
    virtual HRESULT raw_getViewExtraCCount(BSTR view, LONG* count) = 0;
    virtual HRESULT raw_getViewExtraC(BSTR view, LONG index, BSTR* first, BSTR* second,
                                      BSTR* third) = 0;
    // There is no out value, so the wrapper returns Check's result for the raw HRESULT.
    virtual HRESULT raw_applyContentTypeToMessage(ILSPropertyMap* item, BSTR contentTypeId) = 0;

    HRESULT initializeFromReposWithDefaultContentType(ILSPropertyMap* repository,
                                                      _bstr_t contentTypeIds, _bstr_t unused) {
        return Check(
            raw_initializeFromReposWithDefaultContentType(repository, contentTypeIds, unused));
    }
    HRESULT initializeFromReposWithAllFields(ILSPropertyMap* repository, ILSPropertyMap* folder) {
        return Check(raw_initializeFromReposWithAllFields(repository, folder));
    }
    HRESULT initializeFromContentTypeId(ILSPropertyMap* repository, _bstr_t contentTypeIds,
                                        _bstr_t contentTypeId, _bstr_t extra) {
        return Check(
            raw_initializeFromContentTypeId(repository, contentTypeIds, contentTypeId, extra));
    }
    VARIANT_BOOL getShowPropertyPages() {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getShowPropertyPages);
    }
    // The BSTR converts from the _bstr_t only for the call; the field-info object comes back
    // already wrapped in the smart pointer.
    ILSKIVOFieldInfoPtr getFieldInfo(_bstr_t propertyName) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getFieldInfo, propertyName);
    }
    _bstr_t getDefaultContentTypeForFolder() {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getDefaultContentTypeForFolder);
    }
    // Both out pointers pass straight to the raw method; when it fails, Check raises before the
    // caller reads them.
    HRESULT getDefaultContentTypeIdNameForFolder(BSTR* name, BSTR* contentTypeId) {
        return Check(raw_getDefaultContentTypeIdNameForFolder(name, contentTypeId));
    }
    _bstr_t getDefaultContentTypeForFolderMessage(ILSPropertyMap* item) {
        return platform::CallRaw(
            this, &ILSKIVOFieldSetInfo::raw_getDefaultContentTypeForFolderMessage, item);
    }
    _bstr_t getMessageContentType(ILSPropertyMap* item) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getMessageContentType, item);
    }
    LONG getNewDocContentTypesInOrderForFolderCount() {
        return platform::CallRaw(
            this, &ILSKIVOFieldSetInfo::raw_getNewDocContentTypesInOrderForFolderCount);
    }
    HRESULT getNewDocContentTypesInOrderForFolderInfo(LONG index, BSTR* name, BSTR* contentTypeId) {
        return Check(raw_getNewDocContentTypesInOrderForFolderInfo(index, name, contentTypeId));
    }
    LONG getVisibleFieldCount() {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getVisibleFieldCount);
    }
    _bstr_t getVisibleFieldName(LONG index) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getVisibleFieldName, index);
    }
    LONG getAllFieldCount() {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getAllFieldCount);
    }
    _bstr_t getAllFieldName(LONG index) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getAllFieldName, index);
    }
    _bstr_t getDefaultViewName() {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getDefaultViewName);
    }
    LONG getViewCount() { return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getViewCount); }
    _bstr_t getViewName(LONG index) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getViewName, index);
    }
    LONG getViewFieldCount(_bstr_t view) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getViewFieldCount, view);
    }
    _bstr_t getViewFieldName(_bstr_t view, LONG index) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getViewFieldName, view, index);
    }
    LONG getViewExtraACount(_bstr_t view) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getViewExtraACount, view);
    }
    HRESULT getViewExtraA(_bstr_t view, LONG index, BSTR* first, BSTR* second) {
        return Check(raw_getViewExtraA(view, index, first, second));
    }
    LONG getViewExtraBCount(_bstr_t view) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getViewExtraBCount, view);
    }
    HRESULT getViewExtraB(_bstr_t view, LONG index, BSTR* first, BSTR* second) {
        return Check(raw_getViewExtraB(view, index, first, second));
    }
    LONG getViewExtraCCount(_bstr_t view) {
        return platform::CallRaw(this, &ILSKIVOFieldSetInfo::raw_getViewExtraCCount, view);
    }
    // The three out texts are filled in the same order as the raw method's parameters; the caller
    // owns and frees each one.
    HRESULT getViewExtraC(_bstr_t view, LONG index, BSTR* first, BSTR* second, BSTR* third) {
        return Check(raw_getViewExtraC(view, index, first, second, third));
    }
    HRESULT applyContentTypeToMessage(ILSPropertyMap* item, _bstr_t contentTypeId) {
        return Check(raw_applyContentTypeToMessage(item, contentTypeId));
    }

protected:
    // The destructor is protected and non-virtual, so the object cannot be deleted through this
    // type; only Release on IUnknown ends it.
    ~ILSKIVOFieldSetInfo() = default;

private:
    // Every wrapper here without a single out value reports failure through this one path, with
    // this object passed along.
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

// Defines ILSKIVOFieldSetInfoPtr, the smart-pointer type for this interface, just as the
// field-info header does for its own.
LS_SMARTPTR_TYPEDEF(ILSKIVOFieldSetInfo);
