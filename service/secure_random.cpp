/*
 * Makes random hex strings and SHA-256 digests with OpenSSL, and compares texts without stopping
 * at the first difference.
 */
#include "secure_random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace {
std::string toHex(const unsigned char *data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0f]);
    }
    return out;
}
} // namespace

std::string SecureRandom::hex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    // The buffer starts as zeros, so a failure has to throw rather than return a predictable
    // value. Sixteen bytes give 32 characters.
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
        throw std::runtime_error("the random generator failed");
    return toHex(buffer.data(), buffer.size());
}

std::string SecureRandom::sha256Hex(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return toHex(digest, length);
}

bool SecureRandom::equalConstantTime(const std::string &a, const std::string &b)
{
    // The lengths must be found equal first, because CRYPTO_memcmp reads a.size() bytes from both
    // texts.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
