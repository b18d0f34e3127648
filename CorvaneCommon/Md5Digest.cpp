/*
 * Wraps OpenSSL's EVP MD5 in steps that must come in order: FetchAlgorithm, Start, any number of
 * Update calls, then Finish. A step returns false when an earlier one left its handle null. Each
 * handle belongs to a unique_ptr whose deleter frees it.
 */
#include "CorvaneCommon/Md5Digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

void Md5Digest::FreeAlgorithm::operator()(evp_md_st* algorithm) const {
    EVP_MD_free(algorithm);
}

void Md5Digest::FreeContext::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Md5Digest::Md5Digest() = default;
Md5Digest::~Md5Digest() = default;

bool Md5Digest::FetchAlgorithm() {
    algorithm_.reset(EVP_MD_fetch(nullptr, "MD5", nullptr));
    return algorithm_ != nullptr;
}

bool Md5Digest::Start() {
    // Each Start replaces the context, so a computation can begin again after Finish.
    context_.reset(EVP_MD_CTX_new());
    return context_ != nullptr && algorithm_ != nullptr &&
           EVP_DigestInit_ex2(context_.get(), algorithm_.get(), nullptr) == 1;
}

bool Md5Digest::Update(const void* data, std::size_t length) {
    return context_ != nullptr && EVP_DigestUpdate(context_.get(), data, length) == 1;
}

int Md5Digest::Size() const {
    return algorithm_ == nullptr ? 0 : EVP_MD_get_size(algorithm_.get());
}

bool Md5Digest::Finish(Value& value) {
    unsigned int length = 0;
    return context_ != nullptr && Size() == static_cast<int>(value.size()) &&
           EVP_DigestFinal_ex(context_.get(), value.data(), &length) == 1 && length == value.size();
}

unsigned long Md5Digest::TakeError() {
    const unsigned long error = ERR_get_error();
    // The rest of the thread's queue is discarded too, not only the error returned.
    ERR_clear_error();
    return error;
}
