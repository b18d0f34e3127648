// The host's repository query: the scope (the ServiceAPI address) is checked by asking for the
// user, and a query searches classification or record titles. The answer is one text of rows
// joined by "\n", each of five fields joined by "\t": a name, the location twice, the record
// type's name (empty for classifications) and the filter name.

#include <vector>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/UrlCoding.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/LocationText.h"

namespace {

constexpr UINT IDS_SCOPE_PROMPT = 4197;
constexpr UINT IDS_FAVORITES_FIELD = 4268;
constexpr UINT IDS_RECORD_FAVORITES = 4269;
constexpr UINT IDS_CLASSIFICATION_FAVORITES = 4270;

constexpr const char16_t* kClassificationQuery =
    u"%s/Classification?q=title:*%s*&properties=title,Name&format=json";
constexpr const char16_t* kRecordQuery =
    u"%s/Record?q=title:%s* and not type:[behaviour:document] and not "
    u"type:[behaviour:\"SAP Document\"]&properties=title,RecordRecordType&format=json";
constexpr const char16_t* kEmptyRecordQuery =
    u"%s/Record?q=title:%s* and not type:[behaviour:document] and not "
    u"type:[behaviour:\"SAP Document\"]&properties=title,RecordRecordType,RecordContents"
    u"&format=json";

// What a query searches, from its prefix.
struct QueryChoice {
    const char16_t* urlTemplate;
    bool isRecordSearch;
    bool emptyRecordsOnly;
};

// "HPRMSync.DoClassificationSearch" (default 0): a query without prefix searches
// classifications.
bool DoClassificationSearch() {
    static const bool value =
        LSSetting::GetInstance().GetUserDword(u"HPRMSync.DoClassificationSearch", 0) != 0;
    return value;
}

// "HPRMSync.UseClassfnNameForReposName" (default 1): classification rows show the name, else
// the title.
bool UseClassificationName() {
    static const bool value =
        LSSetting::GetInstance().GetUserDword(u"HPRMSync.UseClassfnNameForReposName", 1) != 0;
    return value;
}

bool RemovePrefix(CStdStr& term, const CStdStr& prefix) {
    if (term.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    term.erase(0, prefix.size());
    return true;
}

// Picks the search of the trimmed, lower-cased query and removes its prefix from `term`.
QueryChoice ChooseQueryUrl(CStdStr& term) {
    if (RemovePrefix(term, u"classification=")) {
        return {kClassificationQuery, false, false};
    }
    if (RemovePrefix(term, u"records=")) {
        return {kRecordQuery, true, false};
    }
    if (RemovePrefix(term, u"emptyrecords=")) {
        return {kEmptyRecordQuery, true, true};
    }
    if (DoClassificationSearch()) {
        return {kClassificationQuery, false, false};
    }
    return {kRecordQuery, true, false};
}

// The term as one query value: percent-encoded as UTF-8, the user's "*" wildcards kept, so
// that "&", "#" or "+" cannot change the request.
CStdStr EncodeSearchTerm(const CStdStr& term) {
    std::vector<CStdStr> pieces = term.Split(u"*");
    for (CStdStr& piece : pieces) {
        piece = UrlEncodeQueryValue(piece);
    }
    return JoinStrings(pieces, u"*");
}

// A name or title that cannot break the row format.
CStdStr FieldText(const CStdStr& text) {
    return ReplaceCharsWithSpace(text, u"\t\n");
}

CStdStr PropertyValue(const Json::Value& result, const char* property) {
    return FieldText(GetJsonWString(JsonMember(result, property), "Value"));
}

CStdStr Row(const CStdStr& name, const CStdStr& location, const CStdStr& type) {
    return JoinStrings({name, location, location, type, u"HPRM"}, u"\t");
}

CStdStr RecordRow(const CStdStr& serviceUrl, const Json::Value& result) {
    const CStdStr location = MakeLocation(serviceUrl, GetJsonIntAsWString(result, "Uri", u""));
    const CStdStr type = FieldText(GetJsonWString(
        JsonMember(JsonMember(result, "RecordRecordType"), "RecordTypeName"), "Value"));
    return Row(PropertyValue(result, "RecordTitle"), location, type);
}

CStdStr ClassificationRow(const CStdStr& serviceUrl, const Json::Value& result) {
    const CStdStr location =
        MakeLocation(serviceUrl, kClassificationPrefix + GetJsonIntAsWString(result, "Uri", u""));
    const char* name = UseClassificationName() ? "ClassificationName" : "ClassificationTitle";
    return Row(PropertyValue(result, name), location, CStdStr());
}

CStdStr FavoritesRow(const CStdStr& serviceUrl, bool isRecordSearch) {
    const CStdStr field(IDS_FAVORITES_FIELD);
    const CStdStr name(isRecordSearch ? IDS_RECORD_FAVORITES : IDS_CLASSIFICATION_FAVORITES);
    CStdStr target(u"RecordFavorites");
    if (!isRecordSearch) {
        target = CStdStr(kClassificationPrefix) + u"ClassificationFavorites";
    }
    const CStdStr location = MakeLocation(serviceUrl, target);
    return JoinStrings({name, location, field, field, field}, u"\t");
}

// True when `repositoryMap` is that of the server at `serviceUrl` (its "KIVO.WebServiceURL",
// without a trailing "/").
bool HoldsRepositoryOf(ILSPropertyMap* repositoryMap, const CStdStr& serviceUrl) {
    if (repositoryMap == nullptr) {
        return false;
    }
    CStdStr held =
        LSPropertyHelpers::getStrProp(repositoryMap, NamedProperties::KIVOWebServiceURL, CStdStr());
    return held.TrimRight(u"/") == serviceUrl;
}

bool HasContents(const Json::Value& result) {
    return !GetJsonWString(JsonMember(result, "RecordContents"), "Value").empty();
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::get_RequiresScopeParameter(VARIANT_BOOL* required) {
    if (required == nullptr) {
        return E_POINTER;
    }
    *required = VARIANT_TRUE;
    return S_OK;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetScopeParameterPrompt(BSTR* prompt) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_GetScopeParameterPrompt", __FILE__, __LINE__,
                       [&] {
                           if (prompt == nullptr) {
                               return E_POINTER;
                           }
                           *prompt = CStdStr(IDS_SCOPE_PROMPT).AllocSysString();
                           return S_OK;
                       });
}

HRESULT KIVOHPRMSyncFilterImpl::raw_ValidateScopeParameter(BSTR scope, BSTR* validScope) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_ValidateScopeParameter", __FILE__, __LINE__,
                       [&] {
                           if (validScope == nullptr) {
                               return E_POINTER;
                           }
                           CStdStr trimmed = BstrToStdStr(scope);
                           trimmed.Trim();
                           if (trimmed.empty()) {
                               LS_LOG_ERROR << "Scope parameter cannot be empty";
                               return E_INVALIDARG;
                           }
                           _serviceUrl = CStdStr(trimmed).TrimRight(u"/");
                           GetLoginUserName();  // the connection test; throws when it fails
                           *validScope = trimmed.AllocSysString();
                           return S_OK;
                       });
}

HRESULT KIVOHPRMSyncFilterImpl::raw_RunQuery(LONG maxRows, BSTR scope, BSTR query, LONG /*unused1*/,
                                             LONG /*unused2*/, BSTR* rows) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_RunQuery", __FILE__, __LINE__, [&] {
        if (rows == nullptr) {
            return E_POINTER;
        }
        _serviceUrl = BstrToStdStr(scope).TrimRight(u"/");
        CStdStr term = BstrToStdStr(query);
        term.Trim();
        term.MakeLower();
        const QueryChoice choice = ChooseQueryUrl(term);
        const bool favorites = term == u"favorites" || term == u"favourites";
        if (maxRows < 1) {
            *rows = CStdStr().AllocSysString();
            return S_OK;
        }
        const LONG pageSize = std::max<LONG>(favorites ? maxRows - 1 : maxRows, 1);
        CStdStr url = FormatString(choice.urlTemplate, _serviceUrl, EncodeSearchTerm(term));
        url.AppendFormat(u"&pageSize=%d", pageSize);

        Json::Value reply;
        Json::Reader reader;
        const HRESULT hr = CallServiceApi(url, reply, reader, _shutdownInformer);
        if (FAILED(hr)) {
            return hr;
        }
        std::vector<CStdStr> found;
        if (favorites) {
            found.push_back(FavoritesRow(_serviceUrl, choice.isRecordSearch));
        }
        if (choice.isRecordSearch) {
            // Loads the catalogue (building it when missing or stale); the rows need none of it.
            // Another server's is built and not stored: the held repository keeps its own.
            GetRecordTypes(
                _serviceUrl,
                HoldsRepositoryOf(_repositoryMap, _serviceUrl) ? _repositoryMap : nullptr, true,
                _shutdownInformer);
        }
        const Json::Value& results = JsonMember(reply, "Results");
        for (Json::ArrayIndex i = 0; results.isArray() && i < results.size(); ++i) {
            if (found.size() >= static_cast<std::size_t>(maxRows)) {
                break;
            }
            const Json::Value& result = results[i];
            if (!choice.isRecordSearch) {
                found.push_back(ClassificationRow(_serviceUrl, result));
            } else if (choice.emptyRecordsOnly && HasContents(result)) {
                LS_LOG_DIAG << "Skipping result with contents";
            } else {
                found.push_back(RecordRow(_serviceUrl, result));
            }
        }
        *rows = JoinStrings(found, u"\n").AllocSysString();
        return S_OK;
    });
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetResultLocation(BSTR result, BSTR* location) {
    if (location == nullptr) {
        return E_POINTER;
    }
    *location = BstrToStdStr(result).AllocSysString();
    return S_OK;
}
