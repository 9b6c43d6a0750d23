#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace varnolt::crypto {

/// MD5 digest of `data` as 32 lowercase hexadecimal characters.
QString md5Hex(const QByteArray &data);
/// MD5 of the UTF-8 bytes of `text`.
QString md5Hex(const QString &text);
/// A new random UUID as upper-case 8-4-4-4-12 text, the platform's form.
QString uuidString();

/// `text` encrypted under a 2048-bit RSA public key given as PEM text (SubjectPublicKeyInfo),
/// with RSA-OAEP, SHA-256 in the hash and in MGF1, and an empty label, in standard base64
/// (344 characters). The key's marker lines and line ends (LF or CRLF) are removed and the rest
/// must be strict base64: a blank fails. A text over 190 UTF-8 bytes does not fit. Any failure
/// prints one console line and gives nothing. The one sealing function of the program.
std::optional<QString> rsaEncrypt(const QString &text, const QString &publicKey);

/// The RSASSA-PKCS1-v1_5 signature with SHA-256 (RS256) of `data` under an RSA private key given
/// as PEM text (PKCS#8 or PKCS#1); the reason when the key cannot sign.
std::expected<QByteArray, QString> signRS256(const QByteArray &data, const QString &privateKeyPem);

} // namespace varnolt::crypto
