/*
 * Binds a private libcrypto library context with one loaded provider and a fixed set of fetched
 * ciphers and digests, and runs one-shot AES, AES-GCM, AES key wrap, hashing and random generation
 * through it. Every public entry first takes a shared pointer to the current binding from Bound.
 * Bound builds a binding under the state mutex when none is kept, and keeps it only if its
 * provider loaded. CryptoLibRebind drops the kept binding and changes the provider and query used
 * next; a call already running holds its own reference, so the old context is freed only when that
 * call ends. Every entry reports a missing library before it looks at its parameters.
 */
#include "platform/crypto_lib.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>

namespace zv {

namespace {

// Two levels, so that OPENSSL_VERSION_MAJOR is expanded to its number before # turns it into a
// string.
#define ZV_STR2(x) #x
#define ZV_STR(x) ZV_STR2(x)
// Built from the major version of the headers compiled against, e.g. major 3 gives
// "libcrypto.so.3"; it appears only in CryptoLibName and the bind error texts.
const char kLibraryName[] = "libcrypto.so." ZV_STR(OPENSSL_VERSION_MAJOR);

// The algorithms of one binding, fetched from a library context of our own so that a
// system-wide configuration cannot swap them underneath us.
struct Binding {
  OSSL_LIB_CTX* libctx = nullptr;
  OSSL_PROVIDER* provider = nullptr;
  // True exactly when the provider loaded; each algorithm pointer below may still be null when its
  // own fetch failed, which the entries report as kCryptoEntryNotBound.
  bool loaded = false;
  EVP_CIPHER* aes128ecb = nullptr;
  EVP_CIPHER* aes256ecb = nullptr;
  EVP_CIPHER* aes128gcm = nullptr;
  EVP_CIPHER* aes256gcm = nullptr;
  EVP_CIPHER* aes128wrap = nullptr;
  EVP_CIPHER* aes256wrap = nullptr;
  EVP_MD* sha1 = nullptr;
  EVP_MD* md5 = nullptr;
  EVP_MD* sha256 = nullptr;
  EVP_MD* sha384 = nullptr;

  Binding() = default;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
  // The fetched algorithms are freed before the provider is unloaded and the context that owns
  // them is freed.
  ~Binding() {
    for (EVP_CIPHER* c : {aes128ecb, aes256ecb, aes128gcm, aes256gcm, aes128wrap, aes256wrap})
      EVP_CIPHER_free(c);
    for (EVP_MD* m : {sha1, md5, sha256, sha384}) EVP_MD_free(m);
    if (provider) OSSL_PROVIDER_unload(provider);
    OSSL_LIB_CTX_free(libctx);
  }
};

// The settings for the next bind and the kept binding, all guarded by lock.
struct State {
  std::mutex lock;
  std::shared_ptr<const Binding> binding;
  std::string provider = "default";
  std::string propertyQuery;
  // Keeps a null query apart from an empty one, so Bind can pass nullptr to the fetches.
  bool hasQuery = false;
};

// Never destroyed: libcrypto's own exit handler may run before static destructors.
State& TheState() {
  static State* s = new State;
  return *s;
}

// Builds a fresh binding from the settings; when the context or the provider cannot be had, loaded
// stays false and nothing is fetched.
std::shared_ptr<const Binding> Bind(const State& s) {
  auto b = std::make_shared<Binding>();
  b->libctx = OSSL_LIB_CTX_new();
  if (b->libctx) b->provider = OSSL_PROVIDER_load(b->libctx, s.provider.c_str());
  b->loaded = b->provider != nullptr;
  if (b->loaded) {
    const char* q = s.hasQuery ? s.propertyQuery.c_str() : nullptr;
    b->aes128ecb = EVP_CIPHER_fetch(b->libctx, "AES-128-ECB", q);
    b->aes256ecb = EVP_CIPHER_fetch(b->libctx, "AES-256-ECB", q);
    b->aes128gcm = EVP_CIPHER_fetch(b->libctx, "AES-128-GCM", q);
    b->aes256gcm = EVP_CIPHER_fetch(b->libctx, "AES-256-GCM", q);
    b->aes128wrap = EVP_CIPHER_fetch(b->libctx, "AES-128-WRAP", q);
    b->aes256wrap = EVP_CIPHER_fetch(b->libctx, "AES-256-WRAP", q);
    b->sha1 = EVP_MD_fetch(b->libctx, "SHA1", q);
    b->md5 = EVP_MD_fetch(b->libctx, "MD5", q);
    b->sha256 = EVP_MD_fetch(b->libctx, "SHA2-256", q);
    b->sha384 = EVP_MD_fetch(b->libctx, "SHA2-384", q);
  }
  // Failed loads and fetches leave entries on this thread's error queue; clearing them keeps them
  // from turning up in later libcrypto calls here.
  ERR_clear_error();
  return b;
}

// The binding for one call. A failed binding is not kept: the next call tries again.
std::shared_ptr<const Binding> Bound() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.binding) return s.binding;
  auto b = Bind(s);
  // A failed binding goes back to this caller alone and is freed with its last reference, so each
  // call retries the load until one succeeds.
  if (b->loaded) s.binding = b;
  return b;
}

struct CipherCtx {
  // May be null when allocation fails; every user checks p before use and answers kCryptoFailure.
  EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
  CipherCtx() = default;
  CipherCtx(const CipherCtx&) = delete;
  CipherCtx& operator=(const CipherCtx&) = delete;
  ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};

// Accepts a null pointer only with length 0: (nullptr, 0) passes, (nullptr, 1) and (p, -1) fail.
bool Buffer(const void* p, int length) { return length >= 0 && (length == 0 || p != nullptr); }

// which selects the cipher inside the binding, so both ECB entries share this body. The key's
// length is not passed: the cipher reads as many key octets as its own key size.
int AesBlock(EVP_CIPHER* Binding::*which, uint8_t* output, const uint8_t* input,
             int inputLength, const uint8_t* key, int encrypt) {
  auto b = Bound();
  if (!b->loaded) return kCryptoLibraryNotBound;
  const EVP_CIPHER* c = (*b).*which;
  if (!c) return kCryptoEntryNotBound;
  if (inputLength != 16 || !output || !input || !key || (encrypt != 0 && encrypt != 1))
    return kCryptoBadParameter;
  CipherCtx ctx;
  int n = 0;
  // Padding is off, so the final call writes no block; tail only gives it somewhere to write.
  uint8_t tail[32];
  if (!ctx.p || EVP_CipherInit_ex2(ctx.p, c, key, nullptr, encrypt, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.p, 0) != 1 ||
      EVP_CipherUpdate(ctx.p, output, &n, input, 16) != 1 || n != 16 ||
      EVP_CipherFinal_ex(ctx.p, tail, &n) != 1)
    return kCryptoFailure;
  return 0;
}

const EVP_CIPHER* GcmCipher(const Binding& b, int keyLength) {
  // Callers have already refused any keyLength other than 16 or 32, so anything not 16 here is 32.
  return keyLength == 16 ? b.aes128gcm : b.aes256gcm;
}

}  // namespace

const char* CryptoLibName() { return kLibraryName; }

std::string CryptoLibBindError(int code, const char* entryName) {
  // entryName is read only for kCryptoEntryNotBound and must then be non-null; any other code
  // gives an empty string.
  if (code == kCryptoLibraryNotBound) return std::string("Could not load ") + kLibraryName;
  if (code == kCryptoEntryNotBound)
    return std::string("Could not load ") + entryName + " from " + kLibraryName;
  return std::string();
}

void CryptoLibInit() {
  // The options of libcrypto's own first fetch: a base-only setup, all that an error-queue call
  // does, registers no exit handler, and a call whose options are all set already does nothing.
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

// Calls that already hold the old binding keep using it; the next Bound call builds one from these
// settings.
void CryptoLibRebind(const char* providerName, const char* propertyQuery) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.binding.reset();
  // A null provider falls back to "default"; a null query sets hasQuery false so fetches get no
  // query at all.
  s.provider = providerName ? providerName : "default";
  s.hasQuery = propertyQuery != nullptr;
  s.propertyQuery = propertyQuery ? propertyQuery : "";
}

int AES128_Bytes(uint8_t* output, const uint8_t* input, int inputLength, const uint8_t* key,
                 int encrypt) {
  return AesBlock(&Binding::aes128ecb, output, input, inputLength, key, encrypt);
}

int AES256_Bytes(uint8_t* output, const uint8_t* input, int inputLength, const uint8_t* key,
                 int encrypt) {
  return AesBlock(&Binding::aes256ecb, output, input, inputLength, key, encrypt);
}

// Feeds the AAD with a null output pointer, then the plaintext, then finishes and reads the tag;
// the tag can be had only after the final call. tagLength from 4 to 16 takes the first tagLength
// octets of the tag.
int GCM_Encrypt(uint8_t* output, int outputLength, uint8_t* tag, int tagLength,
                const uint8_t* input, int inputLength, const uint8_t* key, int keyLength,
                const uint8_t* iv, int ivLength, const uint8_t* aad, int aadLength,
                int options) {
  auto b = Bound();
  if (!b->loaded) return kCryptoLibraryNotBound;
  if (keyLength != 16 && keyLength != 32) return kCryptoBadParameter;
  const EVP_CIPHER* c = GcmCipher(*b, keyLength);
  if (!c) return kCryptoEntryNotBound;
  if (options != 0 || outputLength != inputLength || !Buffer(output, outputLength) ||
      !Buffer(input, inputLength) || !key || ivLength != 12 || !iv || tagLength < 4 ||
      tagLength > 16 || !tag || !Buffer(aad, aadLength))
    return kCryptoBadParameter;
  CipherCtx ctx;
  int n = 0;
  uint8_t tail[16];
  if (!ctx.p || EVP_EncryptInit_ex2(ctx.p, c, key, iv, nullptr) != 1) return kCryptoFailure;
  if (aadLength > 0 && EVP_EncryptUpdate(ctx.p, nullptr, &n, aad, aadLength) != 1)
    return kCryptoFailure;
  // Skipped for empty input, so only the AAD is authenticated and the result is the tag alone.
  if (inputLength > 0 &&
      (EVP_EncryptUpdate(ctx.p, output, &n, input, inputLength) != 1 || n != inputLength))
    return kCryptoFailure;
  if (EVP_EncryptFinal_ex(ctx.p, tail, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_GET_TAG, tagLength, tag) != 1)
    return kCryptoFailure;
  return 0;
}

// The tag must be set before the final call, which is where libcrypto compares it. With tagLength
// 0 neither the tag nor the final call is used, and the plaintext comes back unchecked.
int GCM_Decrypt(uint8_t* output, int outputLength, const uint8_t* input, int inputLength,
                const uint8_t* key, int keyLength, const uint8_t* iv, int ivLength,
                const uint8_t* aad, int aadLength, const uint8_t* tag, int tagLength,
                int options) {
  auto b = Bound();
  if (!b->loaded) return kCryptoLibraryNotBound;
  if (keyLength != 16 && keyLength != 32) return kCryptoBadParameter;
  const EVP_CIPHER* c = GcmCipher(*b, keyLength);
  if (!c) return kCryptoEntryNotBound;
  if (options != 0 || outputLength != inputLength || !Buffer(output, outputLength) ||
      !Buffer(input, inputLength) || !key || ivLength != 12 || !iv ||
      (tagLength != 0 && (tagLength < 4 || tagLength > 16)) || !Buffer(tag, tagLength) ||
      !Buffer(aad, aadLength))
    return kCryptoBadParameter;
  CipherCtx ctx;
  int n = 0;
  uint8_t tail[16];
  if (!ctx.p || EVP_DecryptInit_ex2(ctx.p, c, key, iv, nullptr) != 1) return kCryptoFailure;
  if (aadLength > 0 && EVP_DecryptUpdate(ctx.p, nullptr, &n, aad, aadLength) != 1)
    return kCryptoFailure;
  if (inputLength > 0 &&
      (EVP_DecryptUpdate(ctx.p, output, &n, input, inputLength) != 1 || n != inputLength))
    return kCryptoFailure;
  if (tagLength > 0) {
    if (EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_TAG, tagLength,
                            const_cast<uint8_t*>(tag)) != 1)
      return kCryptoFailure;
    // Any failure of the final call here is answered as a tag mismatch.
    if (EVP_DecryptFinal_ex(ctx.p, tail, &n) != 1) {
      // Unverified plaintext never leaves the library.
      if (outputLength > 0) OPENSSL_cleanse(output, static_cast<size_t>(outputLength));
      ERR_clear_error();
      return kCryptoTagMismatch;
    }
  }
  return 0;
}

// The option and the KEK's length must agree: kKeyWrapAES256 with a 16-octet KEK is a bad
// parameter. The chosen cipher goes back through c.
static int KeyWrapCipher(const Binding& b, int options, int kekLength, const EVP_CIPHER*& c) {
  if (options == kKeyWrapAES128 && kekLength == 16) {
    c = b.aes128wrap;
  } else if (options == kKeyWrapAES256 && kekLength == 32) {
    c = b.aes256wrap;
  } else {
    return kCryptoBadParameter;
  }
  return c ? 0 : kCryptoEntryNotBound;
}

// The key must be at least 16 octets and a multiple of 8; the wrapped form is 8 octets longer,
// e.g. a 32-octet key gives 40 octets, all written by the one update call.
int CIPHER_KeyWrap(uint8_t* output, int outputLength, const uint8_t* key, int keyLength,
                   const uint8_t* kek, int kekLength, int options) {
  auto b = Bound();
  if (!b->loaded) return kCryptoLibraryNotBound;
  const EVP_CIPHER* c = nullptr;
  if (int rc = KeyWrapCipher(*b, options, kekLength, c)) return rc;
  if (keyLength < 16 || keyLength % 8 != 0 || outputLength != keyLength + 8 || !output ||
      !key || !kek)
    return kCryptoBadParameter;
  CipherCtx ctx;
  int n = 0;
  uint8_t tail[16];
  if (!ctx.p) return kCryptoFailure;
  // libcrypto refuses to initialise a wrap cipher unless this flag is set on the context first.
  EVP_CIPHER_CTX_set_flags(ctx.p, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  if (EVP_EncryptInit_ex2(ctx.p, c, kek, nullptr, nullptr) != 1 ||
      EVP_EncryptUpdate(ctx.p, output, &n, key, keyLength) != 1 || n != outputLength ||
      EVP_EncryptFinal_ex(ctx.p, tail, &n) != 1)
    return kCryptoFailure;
  return 0;
}

// 24 octets is the shortest wrapped key: a 16-octet key plus 8. Every failure after
// initialisation, including a length other than expected, is answered as kCryptoIntegrity.
int CIPHER_KeyUnwrap(uint8_t* output, int outputLength, const uint8_t* wrapped,
                     int wrappedLength, const uint8_t* kek, int kekLength, int options) {
  auto b = Bound();
  if (!b->loaded) return kCryptoLibraryNotBound;
  const EVP_CIPHER* c = nullptr;
  if (int rc = KeyWrapCipher(*b, options, kekLength, c)) return rc;
  if (wrappedLength < 24 || wrappedLength % 8 != 0 || outputLength != wrappedLength - 8 ||
      !output || !wrapped || !kek)
    return kCryptoBadParameter;
  CipherCtx ctx;
  int n = 0;
  uint8_t tail[16];
  if (!ctx.p) return kCryptoFailure;
  EVP_CIPHER_CTX_set_flags(ctx.p, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  if (EVP_DecryptInit_ex2(ctx.p, c, kek, nullptr, nullptr) != 1) return kCryptoFailure;
  if (EVP_DecryptUpdate(ctx.p, output, &n, wrapped, wrappedLength) != 1 || n != outputLength ||
      EVP_DecryptFinal_ex(ctx.p, tail, &n) != 1) {
    OPENSSL_cleanse(output, static_cast<size_t>(outputLength));
    ERR_clear_error();
    return kCryptoIntegrity;
  }
  return 0;
}

// digestLength may be larger than the digest; only size octets are written and size is returned,
// e.g. 48 for SHA2-384.
int HASH_Bytes(uint8_t* digest, int digestLength, const uint8_t* message, int messageLength,
               int options) {
  auto b = Bound();
  if (!b->loaded) return kCryptoLibraryNotBound;
  const EVP_MD* md = nullptr;
  switch (options) {
    case kHashSHA1: md = b->sha1; break;
    case kHashMD5: md = b->md5; break;
    case kHashSHA256: md = b->sha256; break;
    case kHashSHA384: md = b->sha384; break;
    default: return kCryptoBadParameter;
  }
  if (!md) return kCryptoEntryNotBound;
  int size = EVP_MD_get_size(md);
  if (!digest || digestLength < size || !Buffer(message, messageLength))
    return kCryptoBadParameter;
  // An empty message may come as a null pointer, which Buffer accepts; EVP_Digest is given this
  // octet instead, so it never receives null.
  static const uint8_t kNothing = 0;
  unsigned int n = 0;
  if (EVP_Digest(messageLength > 0 ? message : &kNothing, static_cast<size_t>(messageLength),
                 digest, &n, md, nullptr) != 1 ||
      static_cast<int>(n) != size)
    return kCryptoFailure;
  return size;
}

int RANDOM_Bytes(uint8_t* output, int length) {
  auto b = Bound();
  if (!b->loaded) return kCryptoLibraryNotBound;
  if (!Buffer(output, length)) return kCryptoBadParameter;
  // An empty request returns before libcrypto is asked.
  if (length == 0) return 0;
  // Draws from the generator of the binding's own context rather than the process default.
  if (RAND_bytes_ex(b->libctx, output, static_cast<size_t>(length), 0) != 1) {
    ERR_clear_error();
    return kCryptoFailure;
  }
  return 0;
}

}  // namespace zv
