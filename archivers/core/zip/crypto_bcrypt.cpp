// Windows' own cryptography (BCrypt): AES, HMAC-SHA1 and PBKDF2.
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>

#include <type_traits>
#include <vector>

#include "archivers/core/zip/crypto.h"

namespace zip::crypto {

namespace {

// NTSTATUS is signed: errors are negative, while zero and the informational codes count as
// success.
bool ok(NTSTATUS status) { return status >= 0; }

// bcrypt.dll is taken from the system folder only, never from beside the program or the
// current folder.
struct Api {
  // decltype takes each signature from bcrypt.h without calling the function, so the pointer types
  // match the header.
  decltype(&BCryptOpenAlgorithmProvider) open = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) close = nullptr;
  decltype(&BCryptSetProperty) setProperty = nullptr;
  decltype(&BCryptGenerateSymmetricKey) generateKey = nullptr;
  decltype(&BCryptDestroyKey) destroyKey = nullptr;
  decltype(&BCryptEncrypt) encrypt = nullptr;
  decltype(&BCryptCreateHash) createHash = nullptr;
  decltype(&BCryptHashData) hashData = nullptr;
  decltype(&BCryptFinishHash) finishHash = nullptr;
  decltype(&BCryptDestroyHash) destroyHash = nullptr;
  decltype(&BCryptDeriveKeyPBKDF2) pbkdf2 = nullptr;
  bool loaded = false;
  Api() {
    // On failure the pointers stay null and loaded stays false. The module is not freed, so the
    // addresses stay valid until the process ends.
    HMODULE m = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m) return;
    auto get = [m](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(m, name)));
      return fn != nullptr;
    };
    // A plain & rather than && looks up every name even after a miss; one missing function leaves
    // loaded false.
    loaded = get(open, "BCryptOpenAlgorithmProvider") & get(close, "BCryptCloseAlgorithmProvider") &
             get(setProperty, "BCryptSetProperty") & get(generateKey, "BCryptGenerateSymmetricKey") &
             get(destroyKey, "BCryptDestroyKey") & get(encrypt, "BCryptEncrypt") & get(createHash, "BCryptCreateHash") &
             get(hashData, "BCryptHashData") & get(finishHash, "BCryptFinishHash") &
             get(destroyHash, "BCryptDestroyHash") & get(pbkdf2, "BCryptDeriveKeyPBKDF2");
  }
};

// Built on the first call; C++ guarantees a single initialisation even when several threads arrive
// together.
Api& api() {
  static Api a;
  return a;
}

// Algorithm handles are opened once and kept for the life of the process.
struct Algorithms {
  BCRYPT_ALG_HANDLE aes = nullptr;
  BCRYPT_ALG_HANDLE hmac = nullptr;
  Algorithms() {
    if (!api().loaded) return;
    if (ok(api().open(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
      // Keys take their chaining mode from this handle, so ECB is set before any key is generated.
      // sizeof counts bytes and includes the terminating wide null. On failure the handle is
      // closed and nulled, which makes aes() return nullptr.
      if (!ok(api().setProperty(aes, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                sizeof(BCRYPT_CHAIN_MODE_ECB), 0))) {
        api().close(aes, 0);
        aes = nullptr;
      }
    } else {
      aes = nullptr;
    }
    // The HMAC flag lets this one handle serve both the keyed hashes and PBKDF2, which needs an
    // HMAC algorithm as its pseudo-random function.
    if (!ok(api().open(&hmac, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) hmac = nullptr;
  }
};

Algorithms& algorithms() {
  static Algorithms a;
  return a;
}

// Owns the key handle and destroys it together with the object.
class BcryptAes : public BlockCipher {
 public:
  explicit BcryptAes(BCRYPT_KEY_HANDLE key) : key_(key) {}
  ~BcryptAes() override { api().destroyKey(key_); }
  bool encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override {
    ULONG done = 0;
    // ULONG has 32 bits, so one call must stay below 4 GiB. AesReader asks for at most 4096
    // blocks, that is 65536 bytes.
    ULONG n = static_cast<ULONG>(blocks * 16);
    return ok(api().encrypt(key_, const_cast<PUCHAR>(in), n, nullptr, nullptr, 0, out, n, &done, 0)) && done == n;
  }

 private:
  BCRYPT_KEY_HANDLE key_;
};

// update has no return value, so a failed step is remembered in failed_ and surfaces when finish
// returns false.
class BcryptMac : public Mac {
 public:
  explicit BcryptMac(BCRYPT_HASH_HANDLE hash) : hash_(hash) {}
  ~BcryptMac() override { api().destroyHash(hash_); }
  void update(const std::uint8_t* data, std::size_t n) override {
    while (n > 0) {
      // hashData takes a 32-bit length, so long input is split: 0x50000000 bytes go in as
      // 0x40000000 and then 0x10000000.
      ULONG part = n > 0x40000000 ? 0x40000000 : static_cast<ULONG>(n);
      if (!ok(api().hashData(hash_, const_cast<PUCHAR>(data), part, 0))) failed_ = true;
      data += part;
      n -= part;
    }
  }
  bool finish(std::uint8_t out[20]) override { return !failed_ && ok(api().finishHash(hash_, out, 20, 0)); }

 private:
  BCRYPT_HASH_HANDLE hash_;
  bool failed_ = false;
};

class BcryptProvider : public Provider {
 public:
  bool pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLen, const std::uint8_t* salt,
                      std::size_t saltLen, unsigned iterations, std::uint8_t* out, std::size_t outLen) override {
    BCRYPT_ALG_HANDLE h = algorithms().hmac;
    if (!h) return false;
    // An empty password still needs a valid pointer.
    std::uint8_t none = 0;
    return ok(api().pbkdf2(h, passwordLen ? const_cast<PUCHAR>(password) : &none, static_cast<ULONG>(passwordLen),
                                    const_cast<PUCHAR>(salt), static_cast<ULONG>(saltLen), iterations, out,
                                    static_cast<ULONG>(outLen), 0));
  }
  std::unique_ptr<BlockCipher> aes(const std::uint8_t* key, std::size_t keyLen) override {
    BCRYPT_ALG_HANDLE h = algorithms().aes;
    if (!h || (keyLen != 16 && keyLen != 24 && keyLen != 32)) return nullptr;
    BCRYPT_KEY_HANDLE k = nullptr;
    // With no buffer passed for the key object, BCrypt allocates it itself and destroyKey releases
    // it.
    if (!ok(api().generateKey(h, &k, nullptr, 0, const_cast<PUCHAR>(key), static_cast<ULONG>(keyLen), 0))) return nullptr;
    return std::make_unique<BcryptAes>(k);
  }
  std::unique_ptr<Mac> hmacSha1(const std::uint8_t* key, std::size_t keyLen) override {
    BCRYPT_ALG_HANDLE h = algorithms().hmac;
    if (!h) return nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The key is bound when the hash is created, so each Mac serves one key and one message.
    if (!ok(api().createHash(h, &hash, nullptr, 0, const_cast<PUCHAR>(key), static_cast<ULONG>(keyLen), 0))) return nullptr;
    return std::make_unique<BcryptMac>(hash);
  }
};

}  // namespace

Provider& systemProvider() {
  static BcryptProvider provider;
  return provider;
}

}  // namespace zip::crypto
#endif
