#pragma once
// Member decryption: the traditional PKWARE cipher and WinZip AES (CTR mode with HMAC-SHA1,
// keys from PBKDF2), both as readers that sit between the member's bytes and its decoder.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "archivers/core/zip/crypto.h"
#include "base/byte_stream.h"

namespace zip {

// --- traditional PKWARE encryption ---
constexpr std::size_t kZipCryptoHeaderSize = 12;

class ZipCryptoKeys {
 public:
  explicit ZipCryptoKeys(std::string_view password);
  void decrypt(std::uint8_t* data, std::size_t n);

 private:
  void update(std::uint8_t plain);
  std::uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

// Runs the 12-byte header through keys made from `password`; the header's last byte must
// equal `checkByte` (the CRC's high byte, or the DOS time's when a data descriptor follows).
// Returns the keys ready for the data, or nullopt for a wrong password.
std::optional<ZipCryptoKeys> openZipCrypto(std::string_view password, const std::uint8_t header[kZipCryptoHeaderSize],
                                           std::uint8_t checkByte);

class ZipCryptoReader : public base::ByteReader {
 public:
  ZipCryptoReader(base::ByteReader& inner, ZipCryptoKeys keys) : inner_(inner), keys_(keys) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override;
  bool failed() const override { return inner_.failed(); }

 private:
  base::ByteReader& inner_;
  ZipCryptoKeys keys_;
};

// --- WinZip AES ---
constexpr std::size_t kAesMacSize = 10;
constexpr std::size_t kAesVerifierSize = 2;
std::size_t aesKeySize(int strength);   // 16, 24, 32; 0 for another strength
std::size_t aesSaltSize(int strength);  // 8, 12, 16

struct AesKeys {
  std::vector<std::uint8_t> cipherKey;
  std::vector<std::uint8_t> macKey;
};

// Derives the keys from the password and the member's salt and checks the 2-byte verifier.
// nullopt: wrong password (or the system refused the derivation).
std::optional<AesKeys> openAes(crypto::Provider& provider, int strength, std::string_view password,
                               const std::uint8_t* salt, const std::uint8_t verifier[kAesVerifierSize]);

// Decrypts the ciphertext that `inner` yields and authenticates it on the way.
class AesReader : public base::ByteReader {
 public:
  AesReader(crypto::Provider& provider, base::ByteReader& inner, const AesKeys& keys);
  bool ready() const { return cipher_ && mac_; }
  std::size_t read(std::uint8_t* dst, std::size_t n) override;
  bool failed() const override { return inner_.failed() || broken_; }
  // Reads whatever the decoder left, then compares the MAC with the stored one.
  bool authenticate(const std::uint8_t stored[kAesMacSize]);

 private:
  base::ByteReader& inner_;
  std::unique_ptr<crypto::BlockCipher> cipher_;
  std::unique_ptr<crypto::Mac> mac_;
  std::array<std::uint8_t, 16> counter_{};
  std::vector<std::uint8_t> stream_;  // key stream bytes not used yet
  std::size_t streamPos_ = 0;
  bool broken_ = false;
};

}  // namespace zip
