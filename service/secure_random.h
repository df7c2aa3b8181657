#pragma once

#include <string>

namespace SecureRandom {
// `bytes` random bytes from the operating system's generator, as lower-case hex.
std::string hex(std::size_t bytes);
// SHA-256 of `data`, as lower-case hex.
std::string sha256Hex(const std::string &data);
// Compares two texts in time that depends only on their lengths.
bool equalConstantTime(const std::string &a, const std::string &b);
} // namespace SecureRandom
