/*
 * Builds a throwaway P-256 certificate authority and a localhost server certificate it signs, with
 * OpenSSL, and saves the authority's certificate as PEM. The constructor makes both keys first,
 * then the self-signed authority, then the server certificate, whose issuer name and authority key
 * identifier are taken from the authority, so that order must stay.
 */
#include "tests/support/TestCertificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

KeyPtr NewKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        throw std::runtime_error("test certificates: no key");
    }
    return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer lets "keyid" copy the authority's subject key identifier; in the self-signed case
    // the issuer is the certificate itself.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr || !X509_add_ext(certificate, extension, -1)) {
        throw std::runtime_error("test certificates: bad extension");
    }
    // X509_add_ext adds a copy, so the built extension is freed here.
    X509_EXTENSION_free(extension);
}

// A certificate of `key` named `commonName`, valid from an hour ago for a day, signed by
// `issuerKey` (itself when `issuer` is null).
X509Ptr NewCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                       EVP_PKEY* issuerKey) {
    X509Ptr certificate(X509_new());
    X509* raw = certificate.get();
    // Version value 2 means X.509 v3, which the extensions below require.
    X509_set_version(raw, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(raw), serial);
    // Valid from 3600 seconds before now until 86400 seconds after, so a check made right away
    // passes.
    X509_gmtime_adj(X509_getm_notBefore(raw), -3600);
    X509_gmtime_adj(X509_getm_notAfter(raw), 86400);
    X509_set_pubkey(raw, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(raw), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer == nullptr ? raw : issuer;
    X509_set_issuer_name(raw, X509_get_subject_name(signer));
    AddExtension(raw, signer, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        AddExtension(raw, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(raw, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(raw, signer, NID_authority_key_identifier, "keyid");
        AddExtension(raw, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(raw, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(raw, signer, NID_subject_alt_name, "DNS:localhost");
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(raw, issuerKey, EVP_sha256()) == 0) {
        throw std::runtime_error("test certificates: cannot sign");
    }
    return certificate;
}

}  // namespace

TestCertificates::TestCertificates(const std::string& caFile)
    : caFile_(caFile), caKey_(NewKey()), serverKey_(NewKey()) {
    // Serial 1 for the authority and 2 for the server; both are signed with the authority's key.
    caCertificate_ = NewCertificate(caKey_.get(), "Test CA", 1, nullptr, caKey_.get());
    serverCertificate_ =
        NewCertificate(serverKey_.get(), "localhost", 2, caCertificate_.get(), caKey_.get());
    std::FILE* file = std::fopen(caFile.c_str(), "w");
    if (file == nullptr) {
        throw std::runtime_error("test certificates: cannot write " + caFile);
    }
    PEM_write_X509(file, caCertificate_.get());
    std::fclose(file);
}

}  // namespace testsupport
