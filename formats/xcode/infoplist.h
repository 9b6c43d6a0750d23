#pragma once

#include "core/localizable.h"
#include "core/outsidechanges.h"
#include "platform/xcodeproj/plist.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

/// Localized property lists (an Info.plist's InfoPlist variant): the top-level text values.
namespace varnolt::infoplist {

/// The setting name of a value holding "$(" NAME ")": everything after the first "$(" up to the
/// last ")"; none without such a reference.
std::optional<QString> variableName(const QString &value);

/// A localized property list as read.
struct Content {
    /// The text-valued top-level entries, in file order.
    QList<FileLineValueHolder> lines;
    /// Why the file may be shown but not written (a key twice, text a write would change, XML
    /// the in-place editor cannot follow); empty when it may be written.
    QString writeRefusal;
};

/// The build settings that edits of a reference were written into, for every file whose rows
/// refer to them (the files of a group share a setting): what each configuration held before
/// the first of those edits, and the files whose edit is in effect, latest last. A setting gets
/// back what it held once the last of them is taken back.
struct SettingEdits final : FormatState {
    struct Edit {
        std::weak_ptr<const void> file; ///< the file's documents hold it; gone with them
        QString value;
    };
    struct Setting {
        /// By configuration id; none: the configuration did not have the setting.
        QHash<QString, std::optional<xcodeproj::PlistValue>> before;
        QList<Edit> edits;
    };
    QHash<QString, Setting> settings;
};

/// What a property list's document keeps: the bytes alone say what the rows were shown; the
/// write that made it says what it found changed by others.
struct State final : FormatState, OutsideChangesSource {
    std::shared_ptr<const OutsideChanges> outside;
    /// The bytes the rows were first read from: entries back to what they held get their bytes.
    std::shared_ptr<const QByteArray> asRead;
    /// Names this file's edits in SettingEdits, from its first edit of a setting on.
    std::shared_ptr<const int> settingsEditor;
    /// The settings this file's edits are in effect in.
    QSet<QString> editedSettings;
    /// The record of those edits where no project lane shares one between files.
    std::shared_ptr<const SettingEdits> ownSettingEdits;
    std::shared_ptr<const OutsideChanges> outsideChanges() const override { return outside; }
};

/// The property list's rows; fails when the bytes are no property list whose root is a
/// dictionary. An XML file's keys and texts are read as its writer finds them.
std::expected<Content, QString> read(const QByteArray &bytes);

/// The lines of read().
std::expected<QList<FileLineValueHolder>, QString> lines(const QByteArray &bytes);

/// The bytes of an XML property list after editing it in place: each row whose value differs
/// from the file's text changes that `<string>`'s content, a row with a new key is added before
/// the root dictionary's end, an entry of `removed` goes with its key and the blanks before it;
/// every other byte stays. With the bytes the rows were read from (`asRead`), a value back to
/// what they held gets its element as read, and a key they held that the file lacks (a removal
/// taken back) comes back at its place with its bytes as read.
std::expected<QByteArray, QString> applyXml(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                            const QStringList &removed, const QByteArray &asRead = {});

/// The bytes of a binary property list with the rows' values set and `removed` gone, every
/// other item as read; fails when the file may not be written or libplist would not give it
/// back as it was. With the bytes the rows were read from (`asRead`), keys put back take their
/// places as read, and a list whose every entry is back to what they held is those bytes.
std::expected<QByteArray, QString> applyBinary(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                               const QStringList &removed, const QByteArray &asRead = {});

} // namespace varnolt::infoplist
