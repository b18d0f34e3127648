/*
 * Builds the User-Agent once per process from a resource format and the version text, through a
 * small parser that accepts only "%%" and one "%s".
 */
#include "CorvaneCommon/UserAgent.h"

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/ProgramVersion.h"

CStdStr FormatUserAgent(const CStdStr& format, const CStdStr& version) {
    CStdStr result;
    bool versionPlaced = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            result += format[i];
            continue;
        }
        // A trailing "%" reads as '\0' and is rejected; a format without "%s" comes back
        // unchanged.
        const char16_t next = i + 1 < format.size() ? format[i + 1] : u'\0';
        if (next == u'%') {
            result += u'%';
        } else if (next == u's' && !versionPlaced) {
            result += version;
            versionPlaced = true;
        } else {
            LS_LOG_ERROR << "User-Agent text is not a format with one %s: " << format;
            return CStdStr();
        }
        ++i;
    }
    return result;
}

CStdStr GetUserAgent() {
    // Both statics are set on the first call, so a later change of the setting takes effect only
    // in a new process.
    static const DWORD useOwnAgent =
        LSSetting::GetInstance().GetUserDword(u"KIVO.UseKIVOUserAgent", 1);
    static const CStdStr agent =
        useOwnAgent != 0 ? FormatUserAgent(CStdStr(6247u), CStdStr(ProgramVersionText()))
                         : CStdStr();
    return agent;
}
