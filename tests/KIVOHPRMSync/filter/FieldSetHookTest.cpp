/*
 * Tests that the filter gives the host a field set, and that item writes go through it.
 * OneItemFilter swaps the folder listing for one fixed item: the record `uri` with the properties
 * the fixture sets. The main folder's pass lists nothing. The fixture gives the fake service one
 * record type and three property definitions, and points the repository and folder maps at that
 * service. WriteItem runs a folder pass before writing item 0, because SetItemProperties indexes
 * into the listing that pass gathered. The tests cover a fresh, unloaded field set on each call,
 * typed copies once the catalogue is stored, and failure without it.
 */
#include <gtest/gtest.h>

#include <string>

#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using testsupport::TestHprmFilter;
using testsupport::TestPropertyMap;

// The filter with a folder listing of its own: one item, the record `uri`, with the record
// properties a listing gathers; the main folder lists nothing.
class OneItemFilter : public TestHprmFilter {
public:
    CStdStr uri;
    PropertyValues properties;

protected:
    HRESULT GetContents(ILSPropertyMap*, ContentMode) override {
        // On the main folder's pass the listing stays empty. On any other pass the three item
        // lists each get one entry at index 0, so they stay in step.
        if (_mainFolderPass) {
            return S_OK;
        }
        _itemNames.push_back(u"Report.docx");
        _itemLocations.push_back(uri);
        _itemProperties.push_back(properties);
        // The permission mask is keyed by the item's uri and used as it stands.
        _listing.childPermMasks[uri] = u"0x7FFFFFFFFFFFFFFF";
        return S_OK;
    }
    // Reads back the location pushed by GetContents, so index 0 is the only valid one after a
    // folder pass.
    CStdStr GetItemRemoteLocation(unsigned index) override { return _itemLocations[index]; }
    // Returns S_OK without filling the URL, so these lookups need no request to the service.
    HRESULT GetFolderUrl(const CStdStr&, CStdStr&, LONG) override { return S_OK; }
    HRESULT GetFileUrl(const CStdStr&, CStdStr&, LONG) override { return S_OK; }
};

class FieldSetHookTest : public testsupport::HprmFilterTest {
protected:
    FieldSetHookTest() {
        oneItem_ = testsupport::HprmObjectOf<OneItemFilter>::Create();
        // Takes over the reference from Create without an AddRef, so the filter is released with
        // the fixture.
        holder_ = ILSSyncFilter2Ptr(oneItem_, false);
        oneItem_->put_pShutdownInformer(informer_);
        // Copies the base fixture filter's service URL, so this filter talks to the same fake
        // service.
        oneItem_->_serviceUrl = Filter()._serviceUrl;
        auto model = service_.Model();
        model->AddRecordType({.name = "Document"});
        model->propertyDefinitions = {
            {.id = "RecordTitle", .caption = "Title", .isAField = "false"},
            {.id = "RecordDateCreated",
             .caption = "Date Created",
             .isAField = "false",
             .format = "Datetime"},
            {.id = "RecordNumber", .caption = "Number", .isAField = "false", .format = "String"},
        };
        // The item and the folder each get their own NewUri call, so their record URIs differ.
        oneItem_->uri = RecordUriText(model->NewUri());
        repository_->SetStr(u"KIVO.WebServiceURL", Filter()._serviceUrl);
        folder_->SetStr(u"Quellix.FolderLocation",
                        Filter()._serviceUrl + u";" + RecordUriText(model->NewUri()));
        // Three names match a property definition once the prefix is dropped; HPRM-Unknown matches
        // none and must be left as it is, with no caption copy.
        oneItem_->properties = {{u"HPRM-RecordTitle", u"Report"},
                                {u"HPRM-RecordDateCreated", u"2024-03-05T14:06:07Z"},
                                {u"HPRM-RecordNumber", u"REC/1"},
                                {u"HPRM-Unknown", u"kept"}};
    }

    // A folder pass that lists the item, then the item's properties written.
    HRESULT WriteItem(TestPropertyMap* item) {
        // This is the folder pass (not the main one) that calls GetContents and fills the listing
        // for index 0; a failure is returned before any item write.
        if (HRESULT hr = oneItem_->raw_SetSyncStartPoint(folder_, VARIANT_FALSE, VARIANT_FALSE,
                                                         VARIANT_FALSE, 0, VARIANT_FALSE);
            FAILED(hr)) {
            return hr;
        }
        return oneItem_->raw_SetItemProperties(0, item);
    }

    TestPropertyMap* NewMap() {
        TestPropertyMap* map = TestPropertyMap::Create();
        // held_ adopts the map without an AddRef and releases it with the fixture, so the raw
        // pointer returned stays valid for the whole test.
        held_.emplace_back(map, false);
        return map;
    }

    testsupport::HprmObjectOf<OneItemFilter>* oneItem_ = nullptr;
    ILSSyncFilter2Ptr holder_;
    std::vector<ILSPropertyMapPtr> held_;
    // Member initializers run in declaration order, and held_ is declared first, so NewMap can
    // already push into it here.
    TestPropertyMap* repository_ = NewMap();
    TestPropertyMap* folder_ = NewMap();
};

TEST_F(FieldSetHookTest, TheHostGetsANewFieldSetNotLoaded) {
    // A baseline lock count, because a live field set must add exactly one module lock.
    const LONG locks = TheModule.GetLockCount();
    ILSKIVOFieldSetInfo* set = nullptr;
    ASSERT_EQ(oneItem_->raw_GetFieldSetInfo(0, &set), S_OK);
    ASSERT_NE(set, nullptr);
    // Adopts the out reference without an AddRef, so the set and its lock stay alive until the
    // test ends.
    const ILSKIVOFieldSetInfoPtr held(set, false);
    LONG count = -1;
    EXPECT_EQ(set->raw_getVisibleFieldCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(set->getNewDocContentTypesInOrderForFolderCount(), 0);
    EXPECT_EQ(TheModule.GetLockCount(), locks + 1) << "the field set keeps the module";

    ILSKIVOFieldSetInfo* other = nullptr;
    ASSERT_EQ(oneItem_->raw_GetFieldSetInfo(0, &other), S_OK);
    EXPECT_NE(other, set) << "a new one each time";
    other->Release();
    EXPECT_EQ(oneItem_->raw_GetFieldSetInfo(0, nullptr), E_POINTER);
}

// After the main folder's pass has stored the catalogue, every item write goes through the
// field set: each listed record field also gets a typed copy under its caption.
TEST_F(FieldSetHookTest, AnItemWriteStoresTypedFieldValues) {
    // No main folder pass has run yet; the location string below marks the main folder, so the
    // next write at index 0 is the main folder's write and stores CTInfo.
    ASSERT_EQ(oneItem_->raw_StartSync(0, repository_, 0), S_OK);
    BSTR error = nullptr;
    const _bstr_t location(CStdStr(Filter()._serviceUrl + u";classification=top").c_str());
    ASSERT_EQ(oneItem_->raw_SetSyncStartPointByString(location, &error), S_OK);
    TestPropertyMap* mainFolder = NewMap();
    ASSERT_EQ(oneItem_->raw_SetItemProperties(0, mainFolder), S_OK);
    ASSERT_TRUE(mainFolder->Str(u"CTInfo"));

    TestPropertyMap* item = NewMap();
    ASSERT_EQ(WriteItem(item), S_OK);
    EXPECT_EQ(item->Str(u"HPRM-RecordTitle"), u"Report");
    EXPECT_EQ(item->Str(u"HPRM-Unknown"), u"kept");
    EXPECT_EQ(item->Str(u"Title"), u"Report");
    EXPECT_EQ(item->Str(u"Number"), u"REC/1");
    EXPECT_TRUE(item->Date(u"Date Created"));
    // The unknown property gets no caption copy under its bare name.
    EXPECT_FALSE(item->Has(u"Unknown"));
}

// Before the main folder's pass the repository map has no catalogue: the field set cannot be
// loaded and the item write fails.
TEST_F(FieldSetHookTest, WithoutACatalogueAnItemWriteFails) {
    // The repository map gets a type but no CTInfo, so loading the field set finds no catalogue
    // and the write returns E_INVALIDARG.
    repository_->SetStr(u"Quellix.RepositoryType", u"HPRM");
    ASSERT_EQ(oneItem_->raw_StartSync(0, repository_, 0), S_OK);
    TestPropertyMap* item = NewMap();
    EXPECT_EQ(WriteItem(item), E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("No content type information found"));
}

}  // namespace
