#pragma once
// The few cryptographic primitives that WinZip AES needs, behind a seam: on Windows they are
// the system's own (BCrypt); the native build uses Debian's nettle. Nothing here is bundled.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zip::crypto {

class BlockCipher {
 public:
  virtual ~BlockCipher() = default;
  // AES encryption of `blocks` independent 16-byte blocks (ECB; CTR mode is built on it).
  virtual bool encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) = 0;
};

class Mac {
 public:
  virtual ~Mac() = default;
  virtual void update(const std::uint8_t* data, std::size_t n) = 0;
  // Writes the 20-byte HMAC-SHA1 value.
  virtual bool finish(std::uint8_t out[20]) = 0;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual bool pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLen, const std::uint8_t* salt,
                              std::size_t saltLen, unsigned iterations, std::uint8_t* out, std::size_t outLen) = 0;
  // key length 16, 24 or 32; nullptr when the system refuses.
  virtual std::unique_ptr<BlockCipher> aes(const std::uint8_t* key, std::size_t keyLen) = 0;
  virtual std::unique_ptr<Mac> hmacSha1(const std::uint8_t* key, std::size_t keyLen) = 0;
};

// The platform's provider (a process-wide object).
Provider& systemProvider();

}  // namespace zip::crypto
