#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace varnolt::test {

/// An RSA key pair made for one test: its public half as PEM text, and the private half to open
/// what was sealed under it (RSA-OAEP, SHA-256 in the hash and in MGF1).
class RsaTestKey {
public:
    explicit RsaTestKey(int bits = 2048);

    /// "-----BEGIN PUBLIC KEY-----" + base64 lines of 64 + "-----END PUBLIC KEY-----", line feeds.
    QString publicPem() const { return m_publicPem; }
    /// The plain bytes of a base64 ciphertext; nothing when it does not open.
    std::optional<QByteArray> open(const QString &base64) const;
    /// The private half as PKCS#8 PEM text ("-----BEGIN PRIVATE KEY-----"), line feeds.
    QString privatePem() const;
    /// Whether `signature` is the RS256 signature (PKCS#1 v1.5, SHA-256) of `data` under this key.
    bool verifyRS256(const QByteArray &data, const QByteArray &signature) const;

private:
    std::shared_ptr<void> m_key;
    QString m_publicPem;
};

} // namespace varnolt::test
