#include "formats/xcode/xcodefilewriter.h"

#include "formats/xcode/stringsdocument.h"
#include "core/extraskeys.h"
#include "formats/xcode/xcodeextraskeys.h"
#include "platform/fs/files.h"

#include <QDebug>
#include <QHash>

#include <algorithm>

namespace varnolt {

namespace {

Error writeFailure(const QString &what)
{
    return makeError<SystemError>(what);
}

// Rows keep the positions their entries were read at, while our own writes since may have
// moved or renamed those entries: each position is pointed at where its entry is now, or none.
void relocate(const strings::FileContent &content, const QHash<int, QString> &positions,
              QList<strings::WriteLine> &lines)
{
    QHash<QString, int> indexOfKey;
    for (qsizetype k = 0; k < content.entries.size(); ++k)
        indexOfKey.insert(content.entries[k].key, int(k)); // the last of a key is in effect
    for (auto &line : lines) {
        if (!line.originalIndex)
            continue;
        std::optional<int> now;
        const auto key = positions.constFind(*line.originalIndex);
        if (key != positions.cend()) {
            auto found = indexOfKey.constFind(*key);
            if (found == indexOfKey.cend())
                found = indexOfKey.constFind(strings::escapeForQuotes(*key));
            if (found != indexOfKey.cend())
                now = *found;
        }
        line.originalIndex = now;
    }
}

} // namespace

XcodeFileWriter::XcodeFileWriter(LocalFileWriteOptions writeOptions, XcodeFileReaderOptions readerOptions)
    : m_writeOptions(writeOptions), m_readerOptions(readerOptions)
{
}

strings::ReadFilter XcodeFileWriter::readFilter() const
{
    return {m_readerOptions.ignoreEmptyValues, m_readerOptions.ignoreOnlyWhitespaceValues};
}

Result<LocalFileDocumentPtr> XcodeFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                    const Extras &, const LocalFileDocumentPtr &document,
                                                    const QList<FileValueSetPtr> &rows)
{
    switch (file.type) {
    case FileType::strings:
        return writeStringsFile(file, values, m_writeOptions, document);
    case FileType::xcstrings:
        return m_catalogWriter.write(values, file, {}, document, rows);
    case FileType::plist:
    case FileType::storyboard:
    case FileType::xib:
        // Their writers are not built yet: say so rather than report a save that did not happen.
        return std::unexpected(writeFailure(QStringLiteral("Writing %1 files is not supported yet: %2")
                                                .arg(rawValue(file.type), file.path)));
    case FileType::json:
    case FileType::config:
    case FileType::xml:
    case FileType::intentdefinition:
    case FileType::unknown:
        break;
    }
    return document;
}

Result<QList<FilePtr>> XcodeFileWriter::addLanguage(Language, const QList<FileGroupPtr> &, const QString &,
                                                    const ProjectFileDocumentPtr &)
{
    return std::unexpected(writeFailure(QStringLiteral("Adding a language to an Xcode project is not supported yet")));
}

Result<QList<FilePtr>> XcodeFileWriter::removeLanguage(Language, const QList<FileGroupPtr> &, const QString &,
                                                       const ProjectFileDocumentPtr &)
{
    return std::unexpected(
        writeFailure(QStringLiteral("Removing a language from an Xcode project is not supported yet")));
}

QList<FileLineValueHolder> XcodeFileWriter::sortLines(QList<FileLineValueHolder> lines, LocalFileWriteOrder order)
{
    auto byIndex = [](auto member) {
        return [member](const FileLineValueHolder &a, const FileLineValueHolder &b) {
            return (a.*member).value_or(999999) < (b.*member).value_or(999999);
        };
    };
    switch (order) {
    case LocalFileWriteOrder::sameAsOriginal:
        std::stable_sort(lines.begin(), lines.end(), byIndex(&FileLineValueHolder::originalIndex));
        break;
    case LocalFileWriteOrder::sameAsBase:
        std::stable_sort(lines.begin(), lines.end(), byIndex(&FileLineValueHolder::baseIndex));
        break;
    case LocalFileWriteOrder::alphabeticallyAscending:
        std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.key < b.key; });
        break;
    case LocalFileWriteOrder::alphabeticallyDescending:
        std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.key > b.key; });
        break;
    }
    return lines;
}

std::expected<void, Error> XcodeFileWriter::writeText(const QString &text, const QString &path,
                                                      const QStringList &allowedRoots)
{
    auto written = fs::writeText(text, path, allowedRoots);
    if (!written)
        return std::unexpected(writeFailure(written.error().path + QStringLiteral(": ") + written.error().message));
    return {};
}

namespace {

// A row carries one comment for all its languages, taken from one file when the rows were built
// (the row's extras keep it under ExtrasKey::commentAsRead). A row whose comment is still that
// one leaves each file its own comment as read (or as it is now, for an entry the file did not
// hold then); a comment the user typed is written. Without that record no comment changes.
void markEditedComments(const strings::FileContent &content, const StringsDocumentState *state,
                        const QList<FileLineValueHolder> &values, QList<strings::WriteLine> &lines)
{
    QHash<QString, QString> current;
    for (const auto &entry : content.entries)
        current.insert(entry.key, entry.comment);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto &line = lines[i];
        const auto found = current.constFind(line.key);
        if (found == current.cend())
            continue; // a new entry takes the row's comment
        const auto asRead = values[i].extras.constFind(ExtrasKey::commentAsRead);
        if (asRead == values[i].extras.cend())
            continue;
        if (line.comment == asRead->toString())
            line.comment = state ? state->comments.value(line.key) : *found;
        line.commentEdited = true;
    }
}

} // namespace

Result<LocalFileDocumentPtr> XcodeFileWriter::writeStringsFile(const File &file, const QList<FileLineValueHolder> &values,
                                                               const LocalFileWriteOptions &options,
                                                               const LocalFileDocumentPtr &document)
{
    QList<FileLineValueHolder> sorted = sortLines(values, options.writeOrder);
    QList<strings::WriteLine> lines;
    lines.reserve(sorted.size());
    for (const auto &value : std::as_const(sorted))
        lines.append({value.key, value.value, value.comment, value.originalIndex});

    auto fail = [](const QString &reason) -> Result<LocalFileDocumentPtr> {
        qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << reason;
        return std::unexpected(writeFailure(reason));
    };
    // A file that could not be read when its rows were built: they hold none of its entries.
    if (document && document->isUnreadable())
        return fail(file.path + QStringLiteral(": the file could not be read when it was opened; reload it"));
    const StringsDocumentState *state = document ? document->stateAs<StringsDocumentState>() : nullptr;

    // What each read position denotes once this write is done.
    QHash<int, QString> positionsAfter;
    for (const auto &line : std::as_const(lines)) {
        if (line.originalIndex)
            positionsAfter.insert(*line.originalIndex, line.key);
    }
    // The document after this write: the rows hold exactly the entries written (keys also in
    // the form the file holds them), and each read position denotes what it does now.
    auto next = [&](QByteArray bytes) -> LocalFileDocumentPtr {
        auto after = std::make_shared<StringsDocumentState>();
        if (state) {
            after->positions = state->positions;
            after->comments = state->comments;
        }
        after->positions.insert(positionsAfter);
        for (const auto &line : std::as_const(lines)) {
            if (!line.value.isEmpty()) {
                after->shown.insert(line.key, line.value);
                after->shown.insert(strings::escapeForQuotes(line.key), line.value);
            }
        }
        auto made = std::make_shared<LocalFileDocument>();
        made->path = file.path;
        made->type = FileType::strings;
        made->bytes = std::move(bytes);
        made->state = std::move(after);
        return made;
    };
    QByteArray bytes;
    if (!fs::exists(file.path)) {
        bytes = strings::fresh(lines, options.commentStyle, options.emptyLines);
    } else {
        auto current = fs::readBytes(file.path);
        if (!current)
            return fail(current.error().path + QStringLiteral(": ") + current.error().message);
        // A file whose entries cannot be read is never rewritten from rows.
        auto content = strings::load(*current);
        if (!content)
            return fail(file.path + QStringLiteral(": ") + content.error());
        if (state)
            relocate(*content, state->positions, lines);
        markEditedComments(*content, state, sorted, lines);
        auto applied = strings::apply(*content, lines, readFilter(), options.commentStyle, options.emptyLines,
                                      state ? &state->shown : nullptr);
        if (!applied)
            return fail(file.path + QStringLiteral(": ") + applied.error());
        if (*applied == *current)
            return next(std::move(*current));
        bytes = std::move(*applied);
    }
    auto written = fs::writeBytes(bytes, file.path, allowedRoots(file));
    if (!written)
        return fail(written.error().path + QStringLiteral(": ") + written.error().message);
    return next(std::move(bytes));
}

} // namespace varnolt
