// The cryptography of AES members from the system. PBKDF2 and HMAC-SHA1 come
// from Windows CNG (bcrypt.dll, loaded from the system folder on first use;
// without it no AES member can be decrypted, as when the system refuses an
// algorithm). The AES block cipher comes from the CryptoAPI's AES provider
// instead: CNG's ECB mode, as Wine implements it, sets the cipher up again
// for every 16-byte block, which made the keystream the slowest step of an
// AES member there (about 70 MB/s against 150 MB/s through the CryptoAPI on
// the same machine); on Windows both are the same system code underneath.
// Each object opens its own provider: a run decrypts few members, and a
// handle kept for the process would be a global the layers below app do not
// have. Providers and keys are opened with no object buffer of ours, so the
// system owns (and frees) the memory the key schedule lives in.
#include "platform/crypto_primitives.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <cstddef>
#include <cstring>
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
struct ProviderPolicy {
  using Type = HCRYPTPROV;
  static Type Invalid() noexcept { return 0; }
  static void Close(Type h) noexcept { ::CryptReleaseContext(h, 0); }
};
struct KeyPolicy {
  using Type = HCRYPTKEY;
  static Type Invalid() noexcept { return 0; }
  static void Close(Type h) noexcept { ::CryptDestroyKey(h); }
};
struct HashPolicy {
  using Type = BCRYPT_HASH_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { Bcrypt()->destroyHash(h); }
};
using Algorithm = UniqueHandle<AlgorithmPolicy>;
using Provider = UniqueHandle<ProviderPolicy>;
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

class ProviderAesEcb final : public AesEcbEncryptor {
 public:
  // The provider outlives the key: it is declared first.
  ProviderAesEcb(Provider provider, Key key) : provider_(std::move(provider)), key_(std::move(key)) {}
  bool EncryptBlocks(const unsigned char* in, unsigned char* out, size_t bytes) override {
    if (bytes % kAesBlockSize != 0 || bytes > 0x7FFFFFFFu) return false;
    // The provider encrypts in place; not the last piece, so it adds no padding.
    if (in != out) std::memmove(out, in, bytes);
    DWORD length = static_cast<DWORD>(bytes);
    return ::CryptEncrypt(key_.Get(), 0, FALSE, 0, out, &length, length) && length == bytes;
  }

 private:
  Provider provider_;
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
  const ALG_ID algorithms[] = {CALG_AES_128, CALG_AES_192, CALG_AES_256};
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) return nullptr;
  Provider provider;
  if (!::CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    provider.Release();  // whatever a failed call left there is no handle
    return nullptr;
  }
  // A key goes into the provider only as a key blob: the header, the length,
  // the bytes. The copy here is wiped once the provider has its own.
  struct {
    BLOBHEADER header;
    DWORD length;
    unsigned char bytes[32];
  } blob = {{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, algorithms[(keyLength - 16) / 8]},
            static_cast<DWORD>(keyLength),
            {}};
  std::memcpy(blob.bytes, key, keyLength);
  Key handle;
  const BOOL imported = ::CryptImportKey(provider.Get(), reinterpret_cast<const BYTE*>(&blob),
                                         static_cast<DWORD>(offsetof(decltype(blob), bytes) + keyLength), 0, 0,
                                         handle.Put());
  SecureZeroMemory(&blob, sizeof(blob));
  if (!imported) {
    handle.Release();
    return nullptr;
  }
  DWORD mode = CRYPT_MODE_ECB;
  if (!::CryptSetKeyParam(handle.Get(), KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0)) return nullptr;
  return std::make_unique<ProviderAesEcb>(std::move(provider), std::move(handle));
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
