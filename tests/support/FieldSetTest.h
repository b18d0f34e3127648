#pragma once
// The test fixture of the field classes: the HPRM filter's fixture (registry, logs, fake
// ServiceAPI) with a repository map of the test host that is an HPRM repository, field sets
// made by the library's module, the record-type catalogue built from the fake's model by the
// filter (GetCTInfo) and stored on the repository map with its form documents, and readers of
// what a field set answers through its host interface. No module lock may be left at the end.

#include <json/json.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KIVOHPRMSync/com/CKIVOHPRMFieldInfo.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldSetInfo.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"
#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "platform/comserver/ObjectEntry.h"
#include "tests/support/FieldSetTexts.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"

namespace testsupport {

class FieldSetTest : public HprmFilterTest {
protected:
    FieldSetTest() { repository_->SetStr(u"Quellix.RepositoryType", u"HPRM"); }

    void TearDown() override { EXPECT_EQ(TheModule.GetLockCount(), 0); }

    // Adds a record type to the fake's model; its uri as text.
    std::u16string AddRecordType(const char* name, const char* behaviour = "Document",
                                 Json::Value form = Json::Value(), int level = 0,
                                 bool inclusive = false) {
        auto model = service_.Model();
        const auto& added = model->AddRecordType({.name = name,
                                                  .containerLevel = level,
                                                  .containerLevelInclusive = inclusive,
                                                  .usualBehaviour = behaviour,
                                                  .dataEntryForm = std::move(form)});
        return CStdStr(std::to_string(added.uri));
    }

    // Builds the catalogue of the fake's model and stores it and the form documents on the
    // repository map.
    void StoreCatalogue() {
        KIVOHPRMSyncFilterImpl::PerTypeDocuments documents;
        const CStdStr catalogue =
            TestHprmFilter::GetCTInfo(Filter()._serviceUrl, nullptr, informer_, documents);
        repository_->SetStr(u"CTInfo", catalogue);
        for (const auto& [name, document] : documents) {
            repository_->SetStr(name.c_str(), document);
        }
    }

    // A new field set made by the module, not loaded.
    static ILSKIVOFieldSetInfoPtr NewFieldSet() {
        void* created = nullptr;
        EXPECT_EQ(platform::CreateObject<CKIVOHPRMFieldSetInfo>(
                      TheModule, nullptr, uuidof<ILSKIVOFieldSetInfo>(), &created),
                  S_OK);
        return ILSKIVOFieldSetInfoPtr(static_cast<ILSKIVOFieldSetInfo*>(created), false);
    }

    // A field info made by the module as the field set makes one: the attributes of a text
    // field "X" shown as "X", each of `changes` over them, and the record types on offer.
    static ILSKIVOFieldInfoPtr NewField(
        std::initializer_list<std::pair<const char16_t*, const char16_t*>> changes,
        bool isFolder = false, RecordTypeInfos recordTypes = {}) {
        FieldAttributeMap attributes = {
            {u"name", u"X"},           {u"displayName", u"X"},
            {u"type", u"String"},      {u"length", u"0"},
            {u"readOnly", u"false"},   {u"required", u""},
            {u"multiEdit", u"true"},   {u"defaultValue", u""},
            {u"lookupValuesTsv", u""}, {u"uncheckedByDefault", u"false"},
        };
        for (const auto& [key, value] : changes) {
            attributes[key] = value;
        }
        void* created = nullptr;
        EXPECT_EQ(platform::CreateObject<CKIVOHPRMFieldInfo>(TheModule, nullptr,
                                                             uuidof<ILSKIVOFieldInfo>(), &created),
                  S_OK);
        ILSKIVOFieldInfoPtr field(static_cast<ILSKIVOFieldInfo*>(created), false);
        auto& info = static_cast<CKIVOHPRMFieldInfo&>(*field);
        info.Initialise(attributes, isFolder);
        info.SetRecordTypes(std::move(recordTypes), CStdStr());
        return field;
    }

    // Loads `set` from the repository map with the caller's ids (the default one first).
    HRESULT Load(ILSKIVOFieldSetInfo* set, const char16_t* ids = u"") {
        return set->raw_initializeFromReposWithDefaultContentType(repository_, _bstr_t(ids),
                                                                  _bstr_t(u""));
    }

    // A new item map held by the fixture.
    TestPropertyMap* NewItem() {
        TestPropertyMap* item = TestPropertyMap::Create();
        held_.emplace_back(item, false);
        return item;
    }
    // An item described to `set`: new or existing, with the message class `messageClass`.
    TestPropertyMap* DescribeItem(ILSKIVOFieldSetInfo* set, bool isNew,
                                  const char16_t* messageClass = u"IPM.Document.Word") {
        TestPropertyMap* item = NewItem();
        item->SetNum(u"Quellix.BrandNewMessage", isNew ? 1 : 0);
        item->SetStr(u"0x001a001f", messageClass);
        _bstr_t uri;
        EXPECT_EQ(set->raw_getMessageContentType(item, uri.GetAddress()), S_OK);
        return item;
    }

    static std::vector<std::u16string> VisibleFields(ILSKIVOFieldSetInfo* set) {
        std::vector<std::u16string> names;
        for (LONG i = 0; i < set->getVisibleFieldCount(); ++i) {
            names.emplace_back(CStdStr(set->getVisibleFieldName(i)));
        }
        return names;
    }

    static std::vector<std::u16string> ViewFields(ILSKIVOFieldSetInfo* set) {
        std::vector<std::u16string> names;
        const _bstr_t view = set->getDefaultViewName();
        for (LONG i = 0; i < set->getViewFieldCount(view); ++i) {
            names.emplace_back(CStdStr(set->getViewFieldName(view, i)));
        }
        return names;
    }

    // The names of the record types offered for a new item, in order.
    static std::vector<std::u16string> Offered(ILSKIVOFieldSetInfo* set) {
        std::vector<std::u16string> names;
        for (LONG i = 0; i < set->getNewDocContentTypesInOrderForFolderCount(); ++i) {
            _bstr_t name;
            _bstr_t uri;
            EXPECT_EQ(set->raw_getNewDocContentTypesInOrderForFolderInfo(i, name.GetAddress(),
                                                                         uri.GetAddress()),
                      S_OK);
            names.emplace_back(CStdStr(name));
        }
        return names;
    }

    // The attributes the field info of `propertyName` answers ("" for an empty one); none
    // when the field set has no such field.
    static std::map<std::u16string, std::u16string> Attributes(ILSKIVOFieldSetInfo* set,
                                                               const char16_t* propertyName) {
        std::map<std::u16string, std::u16string> attributes;
        ILSKIVOFieldInfo* info = nullptr;
        if (FAILED(set->raw_getFieldInfo(_bstr_t(propertyName), &info))) {
            return attributes;
        }
        const ILSKIVOFieldInfoPtr field(info, false);
        for (const char16_t* key :
             {u"name", u"displayName", u"type", u"length", u"readOnly", u"required", u"multiEdit",
              u"defaultValue", u"lookupValuesTsv", u"uncheckedByDefault"}) {
            _bstr_t value;
            field->raw_get_FieldAttribute(_bstr_t(key), value.GetAddress());
            attributes[key] = CStdStr(value);
        }
        return attributes;
    }

    TestPropertyMap* repository_ = TestPropertyMap::Create();
    ILSPropertyMapPtr repositoryHolder_{repository_, false};
    std::vector<ILSPropertyMapPtr> held_;
};

}  // namespace testsupport
