#pragma once
// One incremental MD5 computation through OpenSSL's EVP interface. Each step reports failure
// as false; the caller decides what a failure means.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct evp_md_st;
struct evp_md_ctx_st;

class Md5Digest {
public:
    using Value = std::array<std::uint8_t, 16>;

    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    // Fetches the MD5 algorithm from the default provider.
    bool FetchAlgorithm();
    // Makes the digest context and starts the computation.
    bool Start();
    bool Update(const void* data, std::size_t length);
    // The algorithm's digest size in bytes (16 for MD5).
    int Size() const;
    bool Finish(Value& value);
    // Takes the calling thread's oldest OpenSSL error code off its queue; 0 when none.
    static unsigned long TakeError();

private:
    struct FreeAlgorithm {
        void operator()(evp_md_st* algorithm) const;
    };
    struct FreeContext {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_st, FreeAlgorithm> algorithm_;
    std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
};
