#pragma once
// The multipart/form-data text of the ServiceAPI's record posts (uploads and record creation).
//
// A form is built piece by piece with the places of its delimiter lines ("--" and the
// boundary) marked; the boundary goes in when the text is made. Each post draws a boundary
// of its own, "----WebKitFormBoundary" and 16 letters and digits from the system's random
// source, so that no value or document can hold it before the post is made; a boundary that
// happens to occur in the form's text anyway is drawn again. A file's bytes are never
// scanned: they follow the text unchanged, and the tail closes the body.
//
// The layout is the ServiceAPI's, byte for byte: a field piece has no line break after its
// value (the next piece's leading CR LF closes it); where a post needs a line break of its own,
// the caller adds it (AddLineBreak). Names go in double quotes as they are, so a field name or
// file name that holds a double quote, CR or LF (which would end the name or the part's head
// and let the rest pass for a header or a field of its own) is refused.

#include <functional>
#include <utility>
#include <vector>

#include "CorvaneCommon/CStdStr.h"

// Form fields, name and value, in the order they are sent.
using FormFields = std::vector<std::pair<CStdStr, CStdStr>>;

class MultipartForm {
public:
    // Makes the boundaries of new forms; empty: the system's random source.
    using BoundarySource = std::function<CStdStr()>;

    // The first part of every boundary.
    static constexpr const char16_t* kBoundaryPrefix = u"----WebKitFormBoundary";

    // A new boundary from the boundary source: the prefix and 16 of [A-Za-z0-9] drawn from
    // getrandom. A failing random source throws E_FAIL after an error line.
    static CStdStr NewBoundary();
    // Puts `source` in place of the random source for every form that follows (tests fix
    // their boundaries this way); an empty source restores the random one.
    static void SetBoundarySource(BoundarySource source);
    // "multipart/form-data; boundary=" and `boundary`: the Content-Type of the post.
    static CStdStr ContentType(const CStdStr& boundary);
    // What closes the body after the file's bytes: CR LF, the delimiter line and "--".
    static CStdStr Tail(const CStdStr& boundary);

    // A field piece: CR LF, the delimiter line, CR LF, "Content-Disposition: form-data;
    // name=" and the name in double quotes, CR LF, CR LF, then the value as it stands. A
    // name that cannot be sent (see above) throws hresult_exception E_INVALIDARG after an
    // error line.
    void AddField(const CStdStr& name, const CStdStr& value);
    // A field piece for each of `fields`, in order.
    void AddFields(const FormFields& fields);
    // A CR LF of its own.
    void AddLineBreak();
    // The file header: the delimiter line, CR LF, "Content-Disposition: form-data;
    // name="Files"; filename=" and the file name in double quotes, CR LF, CR LF. The file's
    // bytes come next. In the name '"', CR and LF go percent-encoded ("%22", "%0D", "%0A"), as
    // browsers send them.
    void AddFileHeader(const CStdStr& fileName);

    // The form's text with `boundary` in its delimiter lines.
    CStdStr Text(const CStdStr& boundary) const;
    // True when `boundary` occurs in the text only in the form's own delimiter lines.
    bool Fits(const CStdStr& boundary) const;
    // A new boundary (NewBoundary) that fits the form, drawn again while one does not (at most
    // 8 draws; then E_FAIL is thrown after an error line).
    CStdStr ChooseBoundary() const;

private:
    void AddDelimiter();

    // The text between the delimiter lines: one more than there are delimiter lines.
    std::vector<CStdStr> texts_{CStdStr()};
};
