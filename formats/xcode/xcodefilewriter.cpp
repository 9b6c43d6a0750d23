#include "formats/xcode/xcodefilewriter.h"

#include "formats/xcode/stringsdocument.h"
#include "core/extraskeys.h"
#include "formats/xcode/infoplist.h"
#include "formats/xcode/interfacefile.h"
#include "formats/xcode/xcodeextraskeys.h"
#include "platform/fs/files.h"

#include <QDebug>
#include <QHash>

#include <plist/plist.h>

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

namespace {

// Interface files and property lists keep no state between a read and a write: each write
// finds its properties in the file as it is now.
LocalFileDocumentPtr plainDocument(const File &file)
{
    auto document = std::make_shared<LocalFileDocument>();
    document->path = file.path;
    document->type = file.type;
    return document;
}

} // namespace

Result<LocalFileDocumentPtr> XcodeFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                    const Extras &, const LocalFileDocumentPtr &document,
                                                    const QList<FileValueSetPtr> &rows)
{
    switch (file.type) {
    case FileType::strings:
        return writeStringsFile(file, values, m_writeOptions, document);
    case FileType::xcstrings:
        return m_catalogWriter.write(values, file, {}, document, rows);
    case FileType::storyboard:
    case FileType::xib:
        if (auto written = writeInterfaceFile(file, values); !written)
            return std::unexpected(written.error());
        return plainDocument(file);
    case FileType::plist:
        if (auto written = writeInfoPlist(file, values); !written)
            return std::unexpected(written.error());
        return plainDocument(file);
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

std::expected<void, Error> XcodeFileWriter::writeInterfaceFile(const File &file,
                                                               const QList<FileLineValueHolder> &values)
{
    if (file.type != FileType::storyboard && file.type != FileType::xib)
        return {};
    auto fail = [&](const QString &reason) -> std::expected<void, Error> {
        qWarning().noquote() << QStringLiteral("写入界面文件失败:") << file.path << reason;
        return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + reason));
    };
    auto bytes = fs::readBytes(file.path);
    if (!bytes)
        return fail(bytes.error().message);
    // A file that does not parse is never written.
    auto applied = interfacefile::apply(*bytes, values);
    if (!applied)
        return fail(applied.error());
    if (applied->bytes != *bytes) {
        auto written = fs::writeBytes(applied->bytes, file.path, allowedRoots(file));
        if (!written)
            return fail(written.error().path + QStringLiteral(": ") + written.error().message);
    }
    if (!applied->missing.isEmpty())
        return fail(QStringLiteral("no object of the file has the keys ") + applied->missing.join(QStringLiteral(", ")));
    return {};
}

namespace {

// A binary property list with the rows' values set and the removed keys gone; every other
// value is kept as libplist read it.
std::expected<QByteArray, QString> applyBinary(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                               const QStringList &removed)
{
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::unexpected(QStringLiteral("the property list cannot be read"));
    std::unique_ptr<void, void (*)(void *)> owned(root, [](void *p) { plist_free(static_cast<plist_t>(p)); });
    if (plist_get_node_type(root) != PLIST_DICT)
        return std::unexpected(QStringLiteral("the property list is not a dictionary"));
    for (const auto &key : removed)
        plist_dict_remove_item(root, key.toUtf8().constData());
    for (const auto &row : rows) {
        plist_t current = plist_dict_get_item(root, row.key.toUtf8().constData());
        if (current && plist_get_node_type(current) != PLIST_STRING)
            continue;
        plist_dict_set_item(root, row.key.toUtf8().constData(), plist_new_string(row.value.toUtf8().constData()));
    }
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    if (!out)
        return std::unexpected(QStringLiteral("the property list cannot be written"));
    QByteArray result(out, qsizetype(length));
    std::free(out);
    return result;
}

} // namespace

std::expected<void, Error> XcodeFileWriter::writeInfoPlist(const File &file, const QList<FileLineValueHolder> &values)
{
    if (file.type != FileType::plist)
        return {};
    auto fail = [&](const QString &reason) -> std::expected<void, Error> {
        qWarning().noquote() << QStringLiteral("写入Info.plist失败:") << file.path << reason;
        return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + reason));
    };
    auto bytes = fs::readBytes(file.path);
    if (!bytes)
        return fail(bytes.error().message);
    auto current = infoplist::lines(*bytes);
    if (!current)
        return fail(current.error());
    QHash<QString, QString> was;
    for (const auto &line : *current)
        was.insert(line.key, line.value);
    QSet<QString> kept;
    QList<FileLineValueHolder> changed;
    for (const auto &line : values) {
        kept.insert(line.key);
        const auto old = was.constFind(line.key);
        if (old != was.cend() && *old == line.value)
            continue;
        // A value that was exactly a setting's reference stands for that setting: an edit of it
        // belongs in the project's build settings, which this writer does not change yet.
        if (old != was.cend() && old->startsWith(QStringLiteral("$(")) && old->endsWith(u')')
            && !old->mid(2).contains(u'$') && !line.value.contains(QStringLiteral("$(")))
            return fail(QStringLiteral("%1 refers to the build setting %2, which cannot be edited here yet")
                            .arg(line.key, *old));
        changed.append(line);
    }
    QStringList removed;
    for (const auto &line : *current) {
        if (!kept.contains(line.key))
            removed.append(line.key);
    }
    if (changed.isEmpty() && removed.isEmpty())
        return {};
    auto applied = bytes->startsWith("bplist") ? applyBinary(*bytes, changed, removed)
                                               : infoplist::applyXml(*bytes, changed, removed);
    if (!applied)
        return fail(applied.error());
    if (*applied == *bytes)
        return {};
    auto written = fs::writeBytes(*applied, file.path, allowedRoots(file));
    if (!written)
        return fail(written.error().path + QStringLiteral(": ") + written.error().message);
    return {};
}

} // namespace varnolt
