#pragma once

#include <QByteArray>
#include <QString>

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
/// (344 characters). The key's marker lines and line feeds are removed and the rest must be
/// strict base64: a carriage return or blank fails. Any failure prints one console line and
/// gives nothing.
std::optional<QString> sealWithPublicKey(const QString &text, const QString &pemKey);

} // namespace varnolt::crypto
