/*
 * Encrypts a text with an RSA public key and signs bytes with an RSA private key, both through
 * OpenSSL's EVP calls. Each function parses its key, checks the type, asks OpenSSL for the output
 * size, then produces the output and cuts it to the length written. They share nothing but the
 * thread's OpenSSL error queue, which every failure path empties. A failed encryption is reported
 * on stderr and returns no value, while a failed signature hands its reason to the caller.
 */
#include "platform/crypto/crypto.h"

#include <openssl/err.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace varnolt::crypto {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};

std::nullopt_t failed(const char *what)
{
    // The first queued OpenSSL reason, when there is one, says why; the queue is emptied so
    // the next seal on this thread starts clean.
    const unsigned long code = ERR_get_error();
    char reason[256] = "";
    if (code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    std::fprintf(stderr, "rsaEncrypt: %s%s%s\n", what, code != 0 ? ": " : "", reason);
    std::fflush(stderr);
    return std::nullopt;
}

} // namespace

std::optional<QString> rsaEncrypt(const QString &text, const QString &publicKey)
{
    // OAEP limits the size of this UTF-8 form, not the character count: with a 256-byte modulus
    // and SHA-256, 256 - 2 * 32 - 2 = 190 bytes fit, so 100 letters "é" (200 bytes) are refused.
    const QByteArray plain = text.toUtf8();
    // A key pasted from another system keeps its carriage returns; they carry nothing.
    QString body = publicKey;
    // Must come before the marker replacements, whose patterns hold a bare line feed and would
    // miss "\r\n".
    body.remove(QLatin1Char('\r'));
    body.replace(QStringLiteral("-----BEGIN PUBLIC KEY-----\n"), QString());
    body.replace(QStringLiteral("\n-----END PUBLIC KEY-----"), QString());
    body.remove(QLatin1Char('\n'));
    const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 would turn a character beyond Latin-1 into "?", which base64 refuses anyway.
    if (!decoded || decoded.decoded.isEmpty())
        return failed("the key is not base64");

    // d2i_PUBKEY moves the pointer it is given past what it read, hence a separate one.
    const auto *bytes = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &bytes, long(decoded.decoded.size())));
    if (!key)
        return failed("the key is not a public key");
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key.get()) != 2048)
        return failed("the key is not a 2048-bit RSA key");

    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(EVP_PKEY_CTX_new(key.get(), nullptr));
    // Failure is zero or a negative number, so each test is "<= 0". The padding comes first
    // because both digest settings belong to OAEP; whoever decrypts must use SHA-256 for both too.
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0
        || EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) <= 0
        || EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) <= 0)
        return failed("the encryption cannot be set up");
    const auto *input = reinterpret_cast<const unsigned char *>(plain.constData());
    size_t size = 0;
    // Without an output buffer this only reports the room needed, 256 bytes here; a text that is
    // too long fails in the second call.
    if (EVP_PKEY_encrypt(context.get(), nullptr, &size, input, size_t(plain.size())) <= 0)
        return failed("the encryption failed");
    QByteArray sealed(qsizetype(size), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char *>(sealed.data()), &size, input,
                         size_t(plain.size()))
        <= 0)
        return failed("the text is too long for the key or the encryption failed");
    sealed.truncate(qsizetype(size));
    return QString::fromLatin1(sealed.toBase64());
}

std::expected<QByteArray, QString> signRS256(const QByteArray &data, const QString &privateKeyPem)
{
    auto reason = [](const char *what) {
        const unsigned long code = ERR_get_error();
        char text[256] = "";
        if (code != 0)
            ERR_error_string_n(code, text, sizeof text);
        ERR_clear_error();
        return std::unexpected(QString::fromLatin1(what) + (code != 0 ? QStringLiteral(": ") + QString::fromLatin1(text) : QString()));
    };
    // The BIO reads this buffer in place, so the buffer is declared first and outlives it.
    const QByteArray pem = privateKeyPem.toUtf8();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        return reason("the private key cannot be read");
    // A plain RSA key signs with PKCS #1 v1.5 padding by default, which is what RS256 means, so no
    // padding is set below.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return reason("the private key is not an RSA key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    size_t size = 0;
    // The null buffer asks for the size only and takes in no data, so the same context can still
    // sign below.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) <= 0
        || EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                          size_t(data.size()))
            <= 0)
        return reason("the signature cannot be set up");
    QByteArray signature(qsizetype(size), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
        <= 0)
        return reason("signing failed");
    signature.truncate(qsizetype(size));
    return signature;
}

} // namespace varnolt::crypto
