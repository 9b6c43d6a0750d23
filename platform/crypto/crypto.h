#pragma once

#include <QByteArray>
#include <QString>

namespace varnolt::crypto {

/// MD5 digest of `data` as 32 lowercase hexadecimal characters.
QString md5Hex(const QByteArray &data);
/// MD5 of the UTF-8 bytes of `text`.
QString md5Hex(const QString &text);
/// A new random UUID as upper-case 8-4-4-4-12 text, the platform's form.
QString uuidString();

} // namespace varnolt::crypto
