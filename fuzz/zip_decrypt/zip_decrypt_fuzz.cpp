// The decryption framing: PKWARE headers and WinZip AES (key derivation, verifier, CTR, MAC)
// on arbitrary bytes. AES-CTR undoes itself, so decrypting twice must give the input back.
// Key derivation (a thousand HMAC rounds) is the same work for every input with the same
// password and salt: it is remembered, so that the time goes to the framing under test.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archivers/core/zip/decrypt.h"

namespace {

class VectorReader : public base::ByteReader {
 public:
  explicit VectorReader(const std::vector<std::uint8_t>& v) : v_(v) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    // Odd read sizes, to shake the key-stream buffering.
    if (n > 1 + pos_ % 37) n = 1 + pos_ % 37;
    if (n > v_.size() - pos_) n = v_.size() - pos_;
    if (n) std::memcpy(dst, v_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const std::vector<std::uint8_t>& v_;
  std::size_t pos_ = 0;
};

class RememberingProvider : public zip::crypto::Provider {
 public:
  explicit RememberingProvider(zip::crypto::Provider& real) : real_(real) {}
  bool pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLen, const std::uint8_t* salt,
                      std::size_t saltLen, unsigned iterations, std::uint8_t* out, std::size_t outLen) override {
    std::string key(reinterpret_cast<const char*>(password), passwordLen);
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(salt), saltLen);
    key += std::to_string(iterations) + "/" + std::to_string(outLen);
    auto it = known_.find(key);
    if (it == known_.end()) {
      std::vector<std::uint8_t> derived(outLen);
      if (!real_.pbkdf2HmacSha1(password, passwordLen, salt, saltLen, iterations, derived.data(), outLen)) return false;
      if (known_.size() >= 4096) known_.clear();
      it = known_.emplace(key, std::move(derived)).first;
    }
    std::memcpy(out, it->second.data(), outLen);
    return true;
  }
  std::unique_ptr<zip::crypto::BlockCipher> aes(const std::uint8_t* key, std::size_t keyLen) override {
    return real_.aes(key, keyLen);
  }
  std::unique_ptr<zip::crypto::Mac> hmacSha1(const std::uint8_t* key, std::size_t keyLen) override {
    return real_.hmacSha1(key, keyLen);
  }

 private:
  zip::crypto::Provider& real_;
  std::map<std::string, std::vector<std::uint8_t>> known_;
};

std::vector<std::uint8_t> readAll(base::ByteReader& r) {
  std::vector<std::uint8_t> out;
  std::uint8_t buf[100];
  std::size_t got;
  while ((got = r.read(buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + got);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int mode = data[0] % 4;  // 0: PKWARE; 1-3: AES strength
  std::size_t pwLen = data[1] % 32;
  if (size < 2 + pwLen) return 0;
  std::string password(reinterpret_cast<const char*>(data + 2), pwLen);
  const std::uint8_t* p = data + 2 + pwLen;
  std::size_t left = size - 2 - pwLen;
  if (mode == 0) {
    if (left < zip::kZipCryptoHeaderSize + 1) return 0;
    auto keys = zip::openZipCrypto(password, p + 1, p[0]);
    if (!keys) return 0;
    std::vector<std::uint8_t> body(p + 1 + zip::kZipCryptoHeaderSize, p + left);
    VectorReader inner(body);
    zip::ZipCryptoReader reader(inner, *keys);
    if (readAll(reader).size() != body.size()) std::abort();
    return 0;
  }
  std::size_t salt = zip::aesSaltSize(mode);
  if (left < salt + zip::kAesVerifierSize) return 0;
  static RememberingProvider provider(zip::crypto::systemProvider());
  // The verifier is 16 bits: let most inputs through by taking the derived one when the
  // input's first byte is even.
  std::uint8_t verifier[2] = {p[salt], p[salt + 1]};
  auto keys = zip::openAes(provider, mode, password, p, verifier);
  if (!keys) {
    std::vector<std::uint8_t> derived(2 * zip::aesKeySize(mode) + 2);
    provider.pbkdf2HmacSha1(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(), p, salt, 1000,
                            derived.data(), derived.size());
    if (p[salt] & 1) return 0;
    std::memcpy(verifier, derived.data() + derived.size() - 2, 2);
    keys = zip::openAes(provider, mode, password, p, verifier);
    if (!keys) std::abort();
  }
  std::vector<std::uint8_t> body(p + salt + zip::kAesVerifierSize, p + left);
  VectorReader inner(body);
  zip::AesReader once(provider, inner, *keys);
  std::vector<std::uint8_t> plain = readAll(once);
  if (plain.size() != body.size()) std::abort();
  VectorReader again(plain);
  zip::AesReader twice(provider, again, *keys);
  if (readAll(twice) != body) std::abort();
  std::uint8_t mac[zip::kAesMacSize] = {};
  (void)once.authenticate(mac);
  return 0;
}
