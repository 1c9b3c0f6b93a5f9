#include "platform/text/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// OpenSSL frees its state at exit unless told not to, while digests run on
// worker threads (the cloud queue's, the importers') that may still be at
// work as the process ends.
void keepOpenSslToTheEnd() {
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)initialised;
}

} // namespace

Digest::MD5Bytes Digest::md5(std::string_view bytes) {
    keepOpenSslToTheEnd();
    MD5Bytes out{};
    unsigned int length = 0;
    // EVP_Digest is one-shot and thread-safe; MD5 is in OpenSSL's default provider.
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_md5(), nullptr);
    return out;
}

Digest::SHA256Bytes Digest::sha256(std::string_view bytes) {
    keepOpenSslToTheEnd();
    SHA256Bytes out{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr);
    return out;
}
