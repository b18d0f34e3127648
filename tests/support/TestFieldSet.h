#pragma once
// The test host's field set: a table of fields (TestField). raw_getFieldInfo hands out a new
// TestFieldInfo for a name of the table (exact comparison) and E_INVALIDARG, leaving its out
// argument untouched, for any other; raw_initializeFromReposWithAllFields records the maps it
// is given. Every other method answers E_NOTIMPL. The set and its field infos share one log.

#include <memory>
#include <vector>

#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "tests/support/TestComObject.h"
#include "tests/support/TestField.h"

namespace testsupport {

class TestFieldSet final : public ILSKIVOFieldSetInfo, public RefCounted<TestFieldSet> {
public:
    // A new field set of `fields`, holding one reference for the caller.
    static TestFieldSet* Create(std::vector<TestField> fields) {
        return new TestFieldSet(std::move(fields));
    }

    // raw_initializeFromReposWithAllFields answers `hr` from now on.
    void FailInitialize(HRESULT hr) { initializeResult_ = hr; }
    int Initializations() const { return initializations_; }
    // The maps of the latest initialisation, for comparison only (no reference is held).
    const ILSPropertyMap* InitializedRepository() const { return repository_; }
    const ILSPropertyMap* InitializedFolder() const { return folder_; }
    // Calls of the set ("raw_getFieldInfo <name>") and of its field infos, in order.
    const std::vector<std::string>& Calls() const { return log_->calls; }
    const std::vector<AppliedFieldChange>& AppliedChanges() const { return log_->applied; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT raw_initializeFromReposWithDefaultContentType(ILSPropertyMap*, BSTR, BSTR) override {
        return E_NOTIMPL;
    }
    HRESULT raw_initializeFromReposWithAllFields(ILSPropertyMap* repository,
                                                 ILSPropertyMap* folder) override;
    HRESULT raw_initializeFromContentTypeId(ILSPropertyMap*, BSTR, BSTR, BSTR) override {
        return E_NOTIMPL;
    }
    HRESULT raw_getShowPropertyPages(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_getFieldInfo(BSTR propertyName, ILSKIVOFieldInfo** fieldInfo) override;
    HRESULT raw_getDefaultContentTypeForFolder(BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getDefaultContentTypeIdNameForFolder(BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getDefaultContentTypeForFolderMessage(ILSPropertyMap*, BSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT raw_getMessageContentType(ILSPropertyMap*, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getNewDocContentTypesInOrderForFolderCount(LONG*) override { return E_NOTIMPL; }
    HRESULT raw_getNewDocContentTypesInOrderForFolderInfo(LONG, BSTR*, BSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT raw_getVisibleFieldCount(LONG*) override { return E_NOTIMPL; }
    HRESULT raw_getVisibleFieldName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getAllFieldCount(LONG*) override { return E_NOTIMPL; }
    HRESULT raw_getAllFieldName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getDefaultViewName(BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getViewCount(LONG*) override { return E_NOTIMPL; }
    HRESULT raw_getViewName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getViewFieldCount(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT raw_getViewFieldName(BSTR, LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getViewExtraACount(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT raw_getViewExtraA(BSTR, LONG, BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getViewExtraBCount(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT raw_getViewExtraB(BSTR, LONG, BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_getViewExtraCCount(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT raw_getViewExtraC(BSTR, LONG, BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_applyContentTypeToMessage(ILSPropertyMap*, BSTR) override { return E_NOTIMPL; }

private:
    friend class RefCounted<TestFieldSet>;
    explicit TestFieldSet(std::vector<TestField> fields) : fields_(std::move(fields)) {}
    ~TestFieldSet() = default;

    std::vector<TestField> fields_;
    std::shared_ptr<FieldLog> log_ = std::make_shared<FieldLog>();
    HRESULT initializeResult_ = S_OK;
    int initializations_ = 0;
    const ILSPropertyMap* repository_ = nullptr;
    const ILSPropertyMap* folder_ = nullptr;
};

}  // namespace testsupport
