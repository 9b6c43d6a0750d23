#pragma once

#include "core/localizable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

/// Localized property lists (an Info.plist's InfoPlist variant): the top-level text values.
namespace varnolt::infoplist {

/// The setting name of a value holding "$(" NAME ")": everything after the first "$(" up to the
/// last ")"; none without such a reference.
std::optional<QString> variableName(const QString &value);

/// The text-valued top-level entries of a property list (XML or binary), in file order, as
/// read; fails when the bytes are no property list whose root is a dictionary.
std::expected<QList<FileLineValueHolder>, QString> lines(const QByteArray &bytes);

/// The bytes of an XML property list after editing it in place: each row whose value differs
/// from the file's text changes that `<string>`'s content, a row with a new key is added before
/// the root dictionary's end, an entry of `removed` goes with its key; every other byte stays.
std::expected<QByteArray, QString> applyXml(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                            const QStringList &removed);

} // namespace varnolt::infoplist
