/*
 * Recovers a member's plain bytes under either encryption scheme while a decoder pulls them.
 * openZipCrypto and openAes test a password against the member's header and return keys; a reader
 * built from those keys decrypts in place whatever its inner reader delivers. Both readers carry
 * cipher state from call to call, so the bytes must be read once and in order. For AES,
 * authenticate comes last, because it closes the MAC gathered during the reads.
 */
#include "archivers/core/zip/decrypt.h"

#include <algorithm>
#include <cstring>

namespace zip {

namespace {

// CRC-32 steps without the pre- and post-inversion, as the cipher's key schedule uses them.
struct CrcTable {
  std::uint32_t t[256];
  CrcTable() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
const CrcTable kCrc;

inline std::uint32_t crcStep(std::uint32_t crc, std::uint8_t b) { return kCrc.t[(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

ZipCryptoKeys::ZipCryptoKeys(std::string_view password) {
  for (char c : password) update(static_cast<std::uint8_t>(c));
}

// The order matters: k1_ takes in the new k0_, and k2_ the top byte of the new k1_.
void ZipCryptoKeys::update(std::uint8_t plain) {
  k0_ = crcStep(k0_, plain);
  k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
  k2_ = crcStep(k2_, static_cast<std::uint8_t>(k1_ >> 24));
}

void ZipCryptoKeys::decrypt(std::uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // The key byte comes from k2_ as the previous plain byte left it, so bytes cannot be decrypted
    // out of order.
    std::uint32_t t = (k2_ | 2) & 0xFFFF;
    std::uint8_t plain = static_cast<std::uint8_t>(data[i] ^ ((t * (t ^ 1)) >> 8));
    update(plain);
    data[i] = plain;
  }
}

std::optional<ZipCryptoKeys> openZipCrypto(std::string_view password, const std::uint8_t header[kZipCryptoHeaderSize],
                                           std::uint8_t checkByte) {
  ZipCryptoKeys keys(password);
  std::uint8_t h[kZipCryptoHeaderSize];
  std::memcpy(h, header, sizeof h);
  // Working on a copy keeps header intact for the next password, and leaves keys advanced by 12
  // bytes, where the data begins.
  keys.decrypt(h, sizeof h);
  if (h[kZipCryptoHeaderSize - 1] != checkByte) return std::nullopt;
  return keys;
}

std::size_t ZipCryptoReader::read(std::uint8_t* dst, std::size_t n) {
  std::size_t got = inner_.read(dst, n);
  keys_.decrypt(dst, got);
  return got;
}

std::size_t aesKeySize(int strength) { return strength >= 1 && strength <= 3 ? 8u + 8u * strength : 0; }
std::size_t aesSaltSize(int strength) { return aesKeySize(strength) / 2; }

std::optional<AesKeys> openAes(crypto::Provider& provider, int strength, std::string_view password,
                               const std::uint8_t* salt, const std::uint8_t verifier[kAesVerifierSize]) {
  std::size_t keyLen = aesKeySize(strength);
  if (!keyLen) return std::nullopt;
  // Holds the cipher key, the MAC key and the verifier in a row: 32 + 32 + 2 = 66 bytes for
  // strength 3.
  std::vector<std::uint8_t> derived(2 * keyLen + kAesVerifierSize);
  if (!provider.pbkdf2HmacSha1(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(), salt,
                               aesSaltSize(strength), 1000, derived.data(), derived.size())) {
    return std::nullopt;
  }
  // Two bytes let about one wrong password in 65536 through; authenticate catches those later.
  if (std::memcmp(derived.data() + 2 * keyLen, verifier, kAesVerifierSize) != 0) return std::nullopt;
  AesKeys keys;
  keys.cipherKey.assign(derived.begin(), derived.begin() + keyLen);
  keys.macKey.assign(derived.begin() + keyLen, derived.begin() + 2 * keyLen);
  return keys;
}

AesReader::AesReader(crypto::Provider& provider, base::ByteReader& inner, const AesKeys& keys)
    : inner_(inner),
      cipher_(provider.aes(keys.cipherKey.data(), keys.cipherKey.size())),
      mac_(provider.hmacSha1(keys.macKey.data(), keys.macKey.size())) {}

std::size_t AesReader::read(std::uint8_t* dst, std::size_t n) {
  if (!ready()) {
    broken_ = true;
    return 0;
  }
  std::size_t got = inner_.read(dst, n);
  if (got == 0) return 0;
  // The MAC covers the ciphertext, so it must see the bytes before the XOR below changes them.
  mac_->update(dst, got);
  std::size_t done = 0;
  while (done < got) {
    if (streamPos_ == stream_.size()) {
      // Key stream for the rest of this read at once: one system call per chunk, not per block.
      std::size_t blocks = (got - done + 15) / 16;
      // 4096 blocks give 64 KiB of key stream; a longer read goes round the loop again.
      if (blocks > 4096) blocks = 4096;
      std::vector<std::uint8_t> counters(blocks * 16);
      for (std::size_t b = 0; b < blocks; ++b) {
        // Little-endian counter starting at 1.
        for (std::size_t i = 0; i < 16 && ++counter_[i] == 0; ++i) {
        }
        std::memcpy(&counters[b * 16], counter_.data(), 16);
      }
      stream_.resize(blocks * 16);
      if (!cipher_->encryptBlocks(counters.data(), stream_.data(), blocks)) {
        broken_ = true;
        return 0;
      }
      streamPos_ = 0;
    }
    std::size_t take = std::min(got - done, stream_.size() - streamPos_);
    for (std::size_t i = 0; i < take; ++i) dst[done + i] ^= stream_[streamPos_ + i];
    streamPos_ += take;
    done += take;
  }
  return got;
}

bool AesReader::authenticate(const std::uint8_t stored[kAesMacSize]) {
  if (!ready()) return false;
  std::uint8_t scratch[4096];
  // The MAC spans the whole ciphertext, so bytes the decoder did not need still have to pass
  // through mac_.
  while (read(scratch, sizeof scratch) > 0) {
  }
  std::uint8_t full[20];
  if (!mac_->finish(full)) return false;
  return std::memcmp(full, stored, kAesMacSize) == 0;
}

}  // namespace zip
