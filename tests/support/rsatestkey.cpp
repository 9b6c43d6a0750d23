#include "support/rsatestkey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace varnolt::test {

RsaTestKey::RsaTestKey(int bits)
{
    EVP_PKEY *key = EVP_RSA_gen(unsigned(bits));
    m_key = std::shared_ptr<void>(key, [](void *k) { EVP_PKEY_free(static_cast<EVP_PKEY *>(k)); });
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    m_publicPem = QString::fromLatin1(data, size).trimmed();
    BIO_free(bio);
}

std::optional<QByteArray> RsaTestKey::open(const QString &base64) const
{
    const auto cipher = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!cipher)
        return std::nullopt;
    auto *key = static_cast<EVP_PKEY *>(m_key.get());
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    if (EVP_PKEY_decrypt_init(context.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0
        || EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) <= 0
        || EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) <= 0)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(cipher.decoded.constData());
    size_t size = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &size, in, size_t(cipher.decoded.size())) <= 0)
        return std::nullopt;
    QByteArray plain(qsizetype(size), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &size, in,
                         size_t(cipher.decoded.size()))
        <= 0)
        return std::nullopt;
    plain.truncate(qsizetype(size));
    return plain;
}

} // namespace varnolt::test
