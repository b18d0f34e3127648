#pragma once
// A one-dimensional SAFEARRAY of BSTR (lower bound 0) made from a list of texts, in which a
// list crosses the host boundary. The object destroys the array unless a caller has taken it
// over with Detach.

#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"

class LSSafeArrayVector {
public:
    // The array's elements while its data is accessed.
    struct DataAccess {
        SAFEARRAY* array = nullptr;
        BSTR* begin = nullptr;
        BSTR* end = nullptr;
        bool accessed = false;
    };

    // Element i is a BSTR of item i up to its first NUL. Throws a bare HRESULT when the
    // array's data cannot be accessed (E_INVALIDARG when the array could not be made).
    explicit LSSafeArrayVector(const std::vector<CStdStr>& items);
    // Destroys an array still owned; a failure is logged, not thrown.
    ~LSSafeArrayVector();
    LSSafeArrayVector(const LSSafeArrayVector&) = delete;
    LSSafeArrayVector& operator=(const LSSafeArrayVector&) = delete;

    // The owned array; null after Detach.
    SAFEARRAY* Array() const { return array_; }
    // Hands the array to the caller, who destroys it; the object no longer touches it.
    SAFEARRAY* Detach();

    // Locks the array's data. Throws the HRESULT bare, after an error line, on failure.
    DataAccess Access();
    // Undoes an access once; nothing when `access` is not accessed. Throws the HRESULT bare,
    // after an error line, on failure (the access then stays).
    void Unaccess(DataAccess& access);

private:
    SAFEARRAY* array_;
};
