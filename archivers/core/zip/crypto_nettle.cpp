// The native build's cryptography: Debian's nettle.
#ifndef _WIN32
#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>

#include "archivers/core/zip/crypto.h"

namespace zip::crypto {

namespace {

// Has a context for each key size and uses the one keyLen_ selects. The provider rejects other
// lengths beforehand; with one of those no key would be set and out would stay unwritten.
class NettleAes : public BlockCipher {
 public:
  NettleAes(const std::uint8_t* key, std::size_t keyLen) : keyLen_(keyLen) {
    if (keyLen == 16) aes128_set_encrypt_key(&k128_, key);
    if (keyLen == 24) aes192_set_encrypt_key(&k192_, key);
    if (keyLen == 32) aes256_set_encrypt_key(&k256_, key);
  }
  bool encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override {
    std::size_t n = blocks * 16;
    // nettle wants the length in bytes and the destination before the source.
    if (keyLen_ == 16) aes128_encrypt(&k128_, n, out, in);
    if (keyLen_ == 24) aes192_encrypt(&k192_, n, out, in);
    if (keyLen_ == 32) aes256_encrypt(&k256_, n, out, in);
    return true;
  }

 private:
  std::size_t keyLen_;
  aes128_ctx k128_;
  aes192_ctx k192_;
  aes256_ctx k256_;
};

class NettleMac : public Mac {
 public:
  NettleMac(const std::uint8_t* key, std::size_t keyLen) { hmac_sha1_set_key(&ctx_, keyLen, key); }
  void update(const std::uint8_t* data, std::size_t n) override { hmac_sha1_update(&ctx_, n, data); }
  bool finish(std::uint8_t out[20]) override {
    // The digest call also resets the context to its keyed start, so a second finish would give
    // the HMAC of an empty message.
    hmac_sha1_digest(&ctx_, 20, out);
    return true;
  }

 private:
  hmac_sha1_ctx ctx_;
};

class NettleProvider : public Provider {
 public:
  bool pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLen, const std::uint8_t* salt,
                      std::size_t saltLen, unsigned iterations, std::uint8_t* out, std::size_t outLen) override {
    // nettle returns no status here, so true is the only possible answer.
    pbkdf2_hmac_sha1(passwordLen, password, iterations, saltLen, salt, outLen, out);
    return true;
  }
  std::unique_ptr<BlockCipher> aes(const std::uint8_t* key, std::size_t keyLen) override {
    if (keyLen != 16 && keyLen != 24 && keyLen != 32) return nullptr;
    return std::make_unique<NettleAes>(key, keyLen);
  }
  std::unique_ptr<Mac> hmacSha1(const std::uint8_t* key, std::size_t keyLen) override {
    return std::make_unique<NettleMac>(key, keyLen);
  }
};

}  // namespace

// One stateless provider serves the whole process; each cipher and MAC it hands out keeps its own
// context.
Provider& systemProvider() {
  static NettleProvider provider;
  return provider;
}

}  // namespace zip::crypto
#endif
