#pragma once
// A certificate authority made for one test, and a server certificate it signed for the name
// "localhost" (not for any address), made with OpenSSL when the test runs.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace testsupport {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

class TestCertificates {
public:
    // Writes the authority's certificate as PEM to `caFile`.
    explicit TestCertificates(const std::string& caFile);

    const std::string& CaFile() const { return caFile_; }
    X509* ServerCertificate() const { return serverCertificate_.get(); }
    EVP_PKEY* ServerKey() const { return serverKey_.get(); }

private:
    std::string caFile_;
    KeyPtr caKey_;
    X509Ptr caCertificate_;
    KeyPtr serverKey_;
    X509Ptr serverCertificate_;
};

}  // namespace testsupport
