/*
 * Stateless wrappers over Qt's hashing and UUID calls; text is digested through the byte overload.
 */
#include "platform/crypto/crypto.h"

#include <QCryptographicHash>
#include <QUuid>

namespace varnolt::crypto {

QString md5Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString md5Hex(const QString &text)
{
    return md5Hex(text.toUtf8());
}

QString uuidString()
{
    // QUuid writes its hexadecimal digits in lower case, hence toUpper().
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace varnolt::crypto
