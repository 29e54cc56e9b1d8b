// The cryptography of AES members from libcrypto, for the native build only
// (its tests and fuzz targets): the same three primitives the stub takes
// from Windows CNG, so the code above them runs unchanged on the host.
#include <openssl/evp.h>
#include <openssl/params.h>

#include <climits>
#include <memory>

#include "platform/crypto_primitives.h"

namespace {

// Deleters for unique_ptr: each libcrypto object goes back through its own free function, also on
// the early returns of the factories below.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct MacFree {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextFree {
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// Owns a context that CreateAesEcbEncryptor has already keyed and switched to no padding. ECB
// carries nothing from block to block, so one object serves any number of calls.
class LibcryptoAesEcb final : public AesEcbEncryptor {
 public:
  explicit LibcryptoAesEcb(EVP_CIPHER_CTX* context) : context_(context) {}
  bool EncryptBlocks(const unsigned char* in, unsigned char* out, size_t bytes) override {
    // A partial block would stay buffered in the context and shift the next call's output: of 20
    // bytes, 16 would come out and 4 would wait. The upper limit is there because libcrypto takes
    // the length as an int.
    if (bytes % kAesBlockSize != 0 || bytes > INT_MAX) return false;
    int written = 0;
    return EVP_EncryptUpdate(context_.get(), out, &written, in, static_cast<int>(bytes)) == 1 &&
           static_cast<size_t>(written) == bytes;
  }

 private:
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context_;
};

// Takes over a context already initialised with key and digest.
class LibcryptoHmacSha1 final : public HmacSha1 {
 public:
  explicit LibcryptoHmacSha1(EVP_MAC_CTX* context) : context_(context) {}
  bool Update(const unsigned char* data, size_t bytes) override {
    return EVP_MAC_update(context_.get(), data, bytes) == 1;
  }
  bool Finish(unsigned char (&digest)[kSha1DigestSize]) override {
    size_t written = 0;
    // Success also requires the full 20 bytes, so a code of another length counts as failure.
    return EVP_MAC_final(context_.get(), digest, &written, kSha1DigestSize) == 1 && written == kSha1DigestSize;
  }

 private:
  std::unique_ptr<EVP_MAC_CTX, MacContextFree> context_;
};

}  // namespace

bool DerivePbkdf2Sha1(const unsigned char* password, size_t passwordLength, const unsigned char* salt,
                      size_t saltLength, uint32_t iterations, unsigned char* derived, size_t derivedLength) {
  // The casts below go to int; a larger value would turn negative or be cut.
  if (passwordLength > INT_MAX || saltLength > INT_MAX || derivedLength > INT_MAX || iterations > INT_MAX)
    return false;
  return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), static_cast<int>(passwordLength), salt,
                           static_cast<int>(saltLength), static_cast<int>(iterations), EVP_sha1(),
                           static_cast<int>(derivedLength), derived) == 1;
}

std::unique_ptr<AesEcbEncryptor> CreateAesEcbEncryptor(const unsigned char* key, size_t keyLength) {
  // The key length alone picks the variant: 32 bytes select AES-256, while 20 match none and end
  // in null before a context is allocated.
  const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                             : keyLength == 24 ? EVP_aes_192_ecb()
                             : keyLength == 32 ? EVP_aes_256_ecb()
                                               : nullptr;
  if (!cipher) return nullptr;
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  // The IV argument is null because ECB uses none.
  if (!context || EVP_EncryptInit_ex(context.get(), cipher, nullptr, key, nullptr) != 1) return nullptr;
  // Whole blocks only: no padding may be added or held back.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  return std::make_unique<LibcryptoAesEcb>(context.release());
}

std::unique_ptr<HmacSha1> CreateHmacSha1(const unsigned char* key, size_t keyLength) {
  // The context made from it holds its own reference, so this one may be dropped on return.
  std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!mac) return nullptr;
  std::unique_ptr<EVP_MAC_CTX, MacContextFree> context(EVP_MAC_CTX_new(mac.get()));
  // A writable array, since the parameter constructor takes a non-const pointer; length 0 there
  // makes it measure the string itself.
  char digestName[] = "SHA1";
  OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_construct_end()};
  if (!context || EVP_MAC_init(context.get(), key, keyLength, parameters) != 1) return nullptr;
  return std::make_unique<LibcryptoHmacSha1>(context.release());
}
