#include "platform/text/Digest.h"

#include <openssl/evp.h>

Digest::MD5Bytes Digest::md5(std::string_view bytes) {
    MD5Bytes out{};
    unsigned int length = 0;
    // EVP_Digest is one-shot and thread-safe; MD5 is in OpenSSL's default provider.
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_md5(), nullptr);
    return out;
}

Digest::SHA256Bytes Digest::sha256(std::string_view bytes) {
    SHA256Bytes out{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr);
    return out;
}
