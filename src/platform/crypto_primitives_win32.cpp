// The cryptography of AES members from Windows CNG (bcrypt.dll, loaded from
// the system folder on first use; without it no AES member can be decrypted,
// as when the system refuses an algorithm). Each object
// opens its own algorithm provider: a run decrypts few members, and a handle
// kept for the process would be a global the layers below app do not have.
// Providers and keys are opened with no object buffer of ours, so CNG owns
// (and frees) the memory the key schedule lives in.
#include "platform/crypto_primitives.h"

#include <windows.h>
#include <bcrypt.h>

#include <memory>
#include <utility>

#include "platform/bcrypt_library.h"
#include "platform/win_handles.h"

namespace {

struct AlgorithmPolicy {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { Bcrypt()->closeAlgorithmProvider(h, 0); }
};
struct KeyPolicy {
  using Type = BCRYPT_KEY_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { Bcrypt()->destroyKey(h); }
};
struct HashPolicy {
  using Type = BCRYPT_HASH_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { Bcrypt()->destroyHash(h); }
};
using Algorithm = UniqueHandle<AlgorithmPolicy>;
using Key = UniqueHandle<KeyPolicy>;
using Hash = UniqueHandle<HashPolicy>;

// CNG takes sizes as ULONG; nothing here comes near that, but a larger
// request is refused rather than cut.
bool FitsUlong(size_t bytes) { return bytes <= 0xFFFFFFFFu; }

Algorithm OpenHmacSha1Provider() {
  Algorithm algorithm;
  if (!BCRYPT_SUCCESS(Bcrypt()->openAlgorithmProvider(algorithm.Put(), BCRYPT_SHA1_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    algorithm.Reset();
  return algorithm;
}

class CngAesEcb final : public AesEcbEncryptor {
 public:
  // The provider outlives the key: it is declared first.
  CngAesEcb(Algorithm algorithm, Key key) : algorithm_(std::move(algorithm)), key_(std::move(key)) {}
  bool EncryptBlocks(const unsigned char* in, unsigned char* out, size_t bytes) override {
    if (bytes % kAesBlockSize != 0 || !FitsUlong(bytes)) return false;
    ULONG written = 0;
    // CNG's input pointer is not const, but encryption only reads it.
    const NTSTATUS result =
        Bcrypt()->encrypt(key_.Get(), const_cast<PUCHAR>(in), static_cast<ULONG>(bytes), nullptr, nullptr, 0,
                        out, static_cast<ULONG>(bytes), &written, 0);
    return BCRYPT_SUCCESS(result) && written == bytes;
  }

 private:
  Algorithm algorithm_;
  Key key_;
};

class CngHmacSha1 final : public HmacSha1 {
 public:
  CngHmacSha1(Algorithm algorithm, Hash hash) : algorithm_(std::move(algorithm)), hash_(std::move(hash)) {}
  bool Update(const unsigned char* data, size_t bytes) override {
    if (!FitsUlong(bytes)) return false;
    return BCRYPT_SUCCESS(Bcrypt()->hashData(hash_.Get(), const_cast<PUCHAR>(data), static_cast<ULONG>(bytes), 0));
  }
  bool Finish(unsigned char (&digest)[kSha1DigestSize]) override {
    return BCRYPT_SUCCESS(Bcrypt()->finishHash(hash_.Get(), digest, kSha1DigestSize, 0));
  }

 private:
  Algorithm algorithm_;
  Hash hash_;
};

}  // namespace

bool DerivePbkdf2Sha1(const unsigned char* password, size_t passwordLength, const unsigned char* salt,
                      size_t saltLength, uint32_t iterations, unsigned char* derived, size_t derivedLength) {
  if (Bcrypt() == nullptr) return false;
  if (!FitsUlong(passwordLength) || !FitsUlong(saltLength) || !FitsUlong(derivedLength)) return false;
  Algorithm prf = OpenHmacSha1Provider();
  if (!prf) return false;
  return BCRYPT_SUCCESS(Bcrypt()->deriveKeyPbkdf2(prf.Get(), const_cast<PUCHAR>(password),
                                                static_cast<ULONG>(passwordLength), const_cast<PUCHAR>(salt),
                                                static_cast<ULONG>(saltLength), iterations, derived,
                                                static_cast<ULONG>(derivedLength), 0));
}

std::unique_ptr<AesEcbEncryptor> CreateAesEcbEncryptor(const unsigned char* key, size_t keyLength) {
  if (Bcrypt() == nullptr || (keyLength != 16 && keyLength != 24 && keyLength != 32)) return nullptr;
  Algorithm algorithm;
  if (!BCRYPT_SUCCESS(Bcrypt()->openAlgorithmProvider(algorithm.Put(), BCRYPT_AES_ALGORITHM, nullptr, 0)))
    return nullptr;
  wchar_t mode[] = BCRYPT_CHAIN_MODE_ECB;
  if (!BCRYPT_SUCCESS(Bcrypt()->setProperty(algorithm.Get(), BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode),
                                          sizeof(mode), 0)))
    return nullptr;
  Key handle;
  // CNG copies the key into its own schedule.
  if (!BCRYPT_SUCCESS(Bcrypt()->generateSymmetricKey(algorithm.Get(), handle.Put(), nullptr, 0,
                                                   const_cast<PUCHAR>(key), static_cast<ULONG>(keyLength), 0)))
    return nullptr;
  return std::make_unique<CngAesEcb>(std::move(algorithm), std::move(handle));
}

std::unique_ptr<HmacSha1> CreateHmacSha1(const unsigned char* key, size_t keyLength) {
  if (Bcrypt() == nullptr || !FitsUlong(keyLength)) return nullptr;
  Algorithm algorithm = OpenHmacSha1Provider();
  if (!algorithm) return nullptr;
  Hash hash;
  if (!BCRYPT_SUCCESS(Bcrypt()->createHash(algorithm.Get(), hash.Put(), nullptr, 0, const_cast<PUCHAR>(key),
                                         static_cast<ULONG>(keyLength), 0)))
    return nullptr;
  return std::make_unique<CngHmacSha1>(std::move(algorithm), std::move(hash));
}
