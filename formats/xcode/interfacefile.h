#pragma once

#include "core/localfiledocument.h"
#include "core/localizable.h"
#include "formats/xcode/stringsfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

/// The Base column of a storyboard or xib: read as the .strings text `ibtool` gives, written
/// into the one attribute (or `<string key>` text) each edited row names.
namespace varnolt::interfacefile {

/// An interface file's Base column as read.
struct Content {
    QList<FileLineValueHolder> lines;
    /// Why the file may be shown but not written (XML the writer's parser refuses); empty when
    /// it may be written.
    QString writeRefusal;
    /// The bytes read; none when the file could not be read.
    std::optional<QByteArray> bytes;
};

/// The lines of the interface file at `path`; none when it cannot be read or parsed. Its XML
/// is parsed as the writer parses it: a file the writer would refuse is refused from the start,
/// its rows still shown as far as a lenient reading finds them.
Content read(const QString &path, const strings::ReadFilter &filter);

/// The .strings text of the interface file's bytes, from the writer's own parse; fails when
/// the writer refuses them.
std::expected<QByteArray, QString> extractStrings(const QByteArray &bytes);

/// The result of applying rows to an interface file's bytes.
struct Applied {
    QByteArray bytes;
    /// Keys of rows whose value differs from the file and that name no property of it.
    QStringList missing;
};

/// `bytes` with each row's value (in .strings form) put where its key points; only values that
/// differ from the file change, every other byte stays. A value back to what the file held when
/// the rows were read (`asRead`) gets its bytes as read. Fails when the bytes are no XML, or
/// when a property kept as element text holds markup besides its text (an edit would delete it).
std::expected<Applied, QString> apply(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                      const QByteArray &asRead = {});

/// What an interface file's document keeps: the bytes its rows were read from.
struct State final : FormatState {
    std::shared_ptr<const QByteArray> asRead;
};

/// Text escaped for an XML attribute value between `quote`, or for element text.
QString escapeAttribute(const QString &text, QChar quote);
QString escapeText(const QString &text);

} // namespace varnolt::interfacefile
