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

QString RsaTestKey::privatePem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS8PrivateKey(bio, static_cast<EVP_PKEY *>(m_key.get()), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QString pem = QString::fromLatin1(data, size);
    BIO_free(bio);
    return pem;
}

bool RsaTestKey::verifyRS256(const QByteArray &data, const QByteArray &signature) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY *>(m_key.get())) <= 0)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size()))
        == 1;
}

} // namespace varnolt::test
