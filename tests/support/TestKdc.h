#pragma once
// A throwaway Kerberos realm for one test, all of it in a folder of its own: a KDC on a free
// loopback port, the service key of "HTTP/localhost" in a keytab and a user with a key of
// its own. This process's Kerberos is pointed at it through KRB5_CONFIG, KRB5_KDC_PROFILE,
// KRB5_KTNAME (the service key, for the test server) and KRB5CCNAME (a private credential
// cache, empty until SignIn); nothing outside the folder changes. Needs Debian's krb5-kdc,
// krb5-admin-server and krb5-user. The destructor stops the KDC.

#include <sys/types.h>

#include <string>

namespace testsupport {

class TestKdc {
public:
    static constexpr char kRealm[] = "TEST.REALM";
    static constexpr char kUser[] = "alice@TEST.REALM";

    explicit TestKdc(const std::string& folder);
    ~TestKdc();
    TestKdc(const TestKdc&) = delete;
    TestKdc& operator=(const TestKdc&) = delete;

    // Puts a ticket of kUser into the private credential cache.
    void SignIn() const;

private:
    std::string folder_;
    pid_t kdc_ = -1;
};

}  // namespace testsupport
