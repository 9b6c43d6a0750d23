/*
 * Reads the localizable files of an Xcode project into lines and finds which of them a project
 * holds. For one file, read() or readInto() picks the reader by type and returns a document beside
 * the lines, carrying the bytes or state a later write compares with; .strings files go through
 * readStrings(), which feeds a sink. For a project, scan() calls scanProject(), which gathers
 * variant groups, then String Catalogs, then synchronized folders. These steps share one
 * ScanContext, and that order matters: the folder walk skips paths the earlier steps have
 * recorded. Repeated languages are taken out once all groups exist, and scan() then sorts the
 * groups.
 */
#include "formats/xcode/xcodefilereader.h"

#include "core/errors.h"
#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "formats/catalog/stringcatalogreader.h"
#include "formats/languagefolders.h"
#include "formats/xcode/stringsdocument.h"
#include "formats/xcode/infoplist.h"
#include "formats/xcode/interfacefile.h"
#include "formats/xcode/xcodeextraskeys.h"
#include "platform/crypto/crypto.h"
#include "platform/fs/files.h"
#include "platform/regex/regex.h"
#include "platform/xcodeproj/xcodeproj.h"
#include "text/uitext.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QHash>

#include <algorithm>

namespace varnolt {

using namespace xcodeproj;

// A quoted key and value as written: each [^"\\]* run may be followed by an escape pair, so the
// quote in "say \"hi\"" does not end the token. The semicolon must directly follow the closing
// quote.
const QString XcodeFileReader::findStringExpression =
    QStringLiteral(R"((\"[^"\\]*(?:\\.[^"\\]*)*\"\s*=\s*\"[^"\\]*(?:\\.[^"\\]*)*\";))");
// The part between a key and its value: in "a" = "b" it matches from the quote after a to the
// quote before b.
const QString XcodeFileReader::cleanStringExpression = QStringLiteral(R"("\s*=\s*")");
// Needs the line end, so a comment on a last line without one does not match. The white space
// after it is lazy and takes no more than the rest of a pattern requires.
const QString XcodeFileReader::findInlineCommentExpression = QStringLiteral(R"((\/\/.*(\n\s*?)))");
// The lazy body stops at the first closing mark, so two block comments in a row are two matches.
// Line ends after the mark belong to the match.
const QString XcodeFileReader::findPrologueCommentExpression = QStringLiteral(R"((\/\*(.|\n)*?\*\/(\n\s*?)*))");
// Matches the comment marks with the white space on their inner side, so removing every match
// leaves the comment's text.
const QString XcodeFileReader::cleanCommentExpression = QStringLiteral(R"((\/\*\s*)|(\s*\*\/)|(\/\/\s*))");
// Matches comments such as: Class = "UILabel"; text = "Hi"; ObjectID = "abc-12"; in any letter
// case. The class must come before the object id, and a semicolon must follow the id.
const QString XcodeFileReader::storyboardCommentExpression =
    QStringLiteral(R"((?i)^.*class(\s*)?=(\s*)?.*objectid(\s*)?=(\s*)?.*;.*$)");
// The look-around keeps the marks out of the match: $(SRCROOT) gives SRCROOT.
const QString XcodeFileReader::findVariableExpression = QStringLiteral(R"((?<=\$\().*(?=\)))");
const QString XcodeFileReader::cleanInfoPlistPathExpression = QStringLiteral(R"(\$?\(.*\)\/?)");

// Allows line comments, then block comments, then line comments before the entry, all optional.
// The appended * repeats a whole comment only because each joined expression is wrapped in one
// outer group; keep those groups when changing them. The first capture is the comments together.
QString XcodeFileReader::findStringWithCommentExpression()
{
    return QStringLiteral("(") + findInlineCommentExpression + QStringLiteral("*") + findPrologueCommentExpression
           + QStringLiteral("*") + findInlineCommentExpression + QStringLiteral("*") + QStringLiteral(")")
           + QStringLiteral("?") + findStringExpression;
}

QString XcodeFileReader::findCommentExpression()
{
    return findInlineCommentExpression + QStringLiteral("|") + findPrologueCommentExpression;
}

XcodeFileReader::XcodeFileReader(XcodeFileReaderOptions options) : m_options(options) {}

XcodeFileReader::~XcodeFileReader() = default;

// The handler gets the file's path and the problem's message. It may be left unset: readStrings()
// tests it before calling.
void XcodeFileReader::setReadProblemHandler(std::function<void(const QString &, const QString &)> handler)
{
    m_readProblem = std::move(handler);
}

// The values are given by position, so their order must stay that of ReadFilter's fields: empty
// values first, then white space only.
strings::ReadFilter XcodeFileReader::readFilter() const
{
    return {m_options.ignoreEmptyValues, m_options.ignoreOnlyWhitespaceValues};
}

// ---------------------------------------------------------------------------------------------
// Lines of one file

namespace {

// A refused file opens read-only from the start, instead of failing at its first save.
LocalFileRead plainRead(const File &file, QList<FileLineValueHolder> lines, const QString &writeRefusal = {})
{
    auto document = std::make_shared<LocalFileDocument>();
    document->path = file.path;
    document->type = file.type;
    if (!writeRefusal.isEmpty())
        document->writeRefusal = writeRefusal;
    return {std::move(lines), std::move(document)};
}

} // namespace

// A .strings file goes line by line into the caller's sink without a list being built in between.
// Other types take the base class's way.
LocalFileDocumentPtr XcodeFileReader::readInto(const File &file, const LocalFileDocumentPtr &samePath, LineSink &sink)
{
    if (file.type == FileType::strings)
        return readStrings(file.path, m_options, sink);
    return LocalFileReader::readInto(file, samePath, sink);
}

// Every type gets a document, even one without lines. samePath matters only to the catalog reader;
// the other branches read the file anew.
LocalFileRead XcodeFileReader::read(const File &file, const LocalFileDocumentPtr &samePath)
{
    switch (file.type) {
    case FileType::strings:
        return readStringsDocument(file.path, m_options);
    case FileType::xcstrings:
        return m_catalogReader.read(file, samePath);
    case FileType::storyboard:
    case FileType::xib: {
        interfacefile::Content content = readInterfaceFile(file.path, m_options);
        LocalFileRead read = plainRead(file, std::move(content.lines), content.writeRefusal);
        // The bytes are kept only when the interface reader gave them. plainRead() has already
        // made a document, so a copy of it is filled in and put in its place.
        if (content.bytes) {
            auto document = std::make_shared<LocalFileDocument>(*read.document);
            auto state = std::make_shared<interfacefile::State>();
            state->asRead = std::make_shared<const QByteArray>(std::move(*content.bytes));
            document->state = std::move(state);
            read.document = std::move(document);
        }
        // Without bytes the document has only its path, type and any refusal, and no state.
        return read;
    }
    case FileType::plist: {
        // The bytes say what the rows were shown: a save tells the user's edits from changes
        // others made since.
        std::optional<QByteArray> bytes;
        infoplist::Content content = readInfoPlist(file.path, &bytes);
        LocalFileRead read = plainRead(file, std::move(content.lines), content.writeRefusal);
        auto document = std::make_shared<LocalFileDocument>(*read.document);
        if (bytes) {
            auto state = std::make_shared<infoplist::State>();
            // Copied rather than moved, because document->bytes takes the original right after
            // this block.
            state->asRead = std::make_shared<const QByteArray>(*bytes);
            document->state = std::move(state);
        }
        document->bytes = std::move(bytes);
        read.document = std::move(document);
        return read;
    }
    // These types give no lines. They are listed instead of using a default, so a compiler that
    // checks enum switches points here when a type is added.
    case FileType::json:
    case FileType::config:
    case FileType::xml:
    case FileType::intentdefinition:
    case FileType::unknown:
        break;
    }
    return plainRead(file, {});
}

// Hands on just the two value filters; the other reader options have no part in reading an
// interface file.
interfacefile::Content XcodeFileReader::readInterfaceFile(const QString &path,
                                                         const XcodeFileReaderOptions &options) const
{
    return interfacefile::read(path, {options.ignoreEmptyValues, options.ignoreOnlyWhitespaceValues});
}

// Returns empty content both when the file cannot be read and when it does not parse; only the
// second is logged here. bytesRead may be null, and stays untouched when the file cannot be read.
infoplist::Content XcodeFileReader::readInfoPlist(const QString &path, std::optional<QByteArray> *bytesRead) const
{
    auto bytes = fs::readBytes(path);
    if (!bytes)
        return {};
    // Set before parsing, so the caller has the bytes even when the parse below fails.
    if (bytesRead)
        *bytesRead = *bytes;
    auto content = infoplist::read(*bytes);
    if (!content) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << path << content.error();
        return {};
    }
    return std::move(*content);
}

// A failed read gives an empty text, which a caller cannot tell from an empty file except by the
// log.
QString XcodeFileReader::readText(const QString &path) const
{
    auto text = fs::readText(path);
    if (!text) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << text.error().message;
        return {};
    }
    return text->text;
}

// For callers that only show the lines: the document, and with it what a write would need, is
// dropped.
QList<FileLineValueHolder> XcodeFileReader::readStringsFile(const QString &path,
                                                           const XcodeFileReaderOptions &options) const
{
    return readStringsDocument(path, options).lines;
}

namespace {

// Collects the lines into the list `read` returns; final, so the reader's calls to it inline.
class LineList final : public LineSink {
public:
    QList<FileLineValueHolder> lines;

    // The reader calls this once with the exact number of lines, so the list allocates once.
    void begin(qsizetype count) override { lines.reserve(count); }
    void take(FileLineValueHolder &&line) override { lines.append(std::move(line)); }
};

} // namespace

// The document is taken before the return statement moves the lines out, since readStrings() fills
// the list while it runs.
LocalFileRead XcodeFileReader::readStringsDocument(const QString &path, const XcodeFileReaderOptions &options) const
{
    LineList list;
    LocalFileDocumentPtr document = readStrings(path, options, list);
    return {std::move(list.lines), std::move(document)};
}

// Loads the bytes, picks the visible entries and hands each to the sink with its place in the
// file. With a="1", b="" and a="2" and empty values ignored, the sink gets one line: a, "2",
// originalIndex 2. sink.begin() is called exactly once on every path, with 0 when the file cannot
// be read, and before any take(). As a template it also takes the concrete LineList, whose calls
// need no virtual dispatch.
template <typename Sink>
LocalFileDocumentPtr XcodeFileReader::readStrings(const QString &path, const XcodeFileReaderOptions &options,
                                                  Sink &sink) const
{
    // The shared end of both failures: tell the handler, begin the sink with no lines and return a
    // document that holds the error. The message is read before the error is moved away.
    auto unreadable = [&](ParseError where) {
        if (m_readProblem)
            m_readProblem(path, where.message());
        sink.begin(0);
        return unreadableDocument(path, FileType::strings, std::move(where));
    };
    auto bytes = fs::readBytes(path);
    if (!bytes) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << bytes.error().message;
        // This is varnolt::ParseError, not the strings::ParseError of the strings namespace. A
        // failed read has no line or column to give, just the message.
        return unreadable(ParseError{bytes.error().message});
    }
    // Kept alive until the end of the call: the entries' comment offsets point into content->text.
    auto content = strings::load(*bytes);
    if (!content) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << path << content.error().message();
        return unreadable(content.error());
    }
    // Doubles as the switch for the option: empty means no comment is tested, and the expression
    // is not prepared.
    std::optional<Regex> storyboardComment;
    if (options.ignoreCommentsInStoryboards)
        storyboardComment = Regex::fixed(storyboardCommentExpression);

    const strings::ReadFilter filter{options.ignoreEmptyValues, options.ignoreOnlyWhitespaceValues};
    // Built once for two uses: finding the last entry of each key, and telling the state whether
    // keys repeat.
    const strings::KeyIndex index = strings::KeyIndex::of(content->entries);
    const QList<qsizetype> visible = strings::visibleEntries(content->entries, index, filter);
    // What the rows are shown is derived from the document's bytes when a write needs it.
    auto state = std::make_shared<StringsDocumentState>();
    state->filter = filter;
    state->keysUnique = !index.hasDuplicates;
    // A save of a few values of a large file walks its text only from the mark before them.
    if (content->entries.size() > state->marks.stride)
        state->marks = strings::EntryMarks::of(*content, *bytes, state->marks.stride);
    // Must come before the first take(), and the count is that of the visible entries, not of all
    // entries in the file.
    sink.begin(visible.size());
    for (qsizetype k : visible) {
        // Not const, so the texts can be moved out below. Each visible index appears once, so no
        // entry is emptied and then read again.
        auto &e = content->entries[k];
        FileLineValueHolder line;
        line.comment = std::move(e.comment);
        // The position among all entries of the file, hidden and repeated ones included. Numbering
        // just the visible lines would point a write at the wrong entry.
        line.originalIndex = int(k);
        // The entry's own comment is already cleaned. This goes back to the file's text for the
        // comment tokens with the white space after them, and uses that only if the run names a
        // storyboard object. Entries of a binary property list have no comments and skip this.
        if (storyboardComment && !e.comments.isEmpty()) {
            // Storyboard object comments stay as written when asked to.
            QString raw;
            for (const auto &c : e.comments)
                raw += QStringView(content->text).mid(c.begin, c.gapEnd - c.begin);
            if (storyboardComment->contains(raw))
                line.comment = raw;
        }
        // The parsed entries go with this call: their texts move into the line.
        line.key = std::move(e.key);
        line.value = std::move(e.value);
        sink.take(std::move(line));
    }
    auto document = std::make_shared<LocalFileDocument>();
    document->path = path;
    document->type = FileType::strings;
    // Moved only now, as loading and the entry marks needed the bytes in place.
    document->bytes = std::move(*bytes);
    if (!content->writeRefusal.isEmpty())
        document->writeRefusal = content->writeRefusal;
    document->state = std::move(state);
    return document;
}

StringsDocumentState StringsDocumentState::asRead(const strings::FileContent &content,
                                                 const strings::ReadFilter &filter)
{
    // Keep in sync with readStrings: the entries it turns into lines.
    StringsDocumentState state;
    // The same filter as the read must be used. Another one would count entries the user never saw
    // as shown, and their missing rows would look like removals.
    state.filter = filter;
    state.derived = true;
    // A binary property list has no text encoding, so the state keeps its default there.
    if (content.format == strings::FileContent::Format::text)
        state.encoding = content.encoding;
    const QList<qsizetype> visible = strings::visibleEntries(content.entries, filter);
    // Both maps get one item per visible entry: the visible list holds one entry of each key, so
    // no insert replaces another.
    state.shown.reserve(visible.size());
    state.positions.reserve(visible.size());
    for (qsizetype k : visible) {
        const auto &e = content.entries[k];
        state.shown.insert(e.key, e.value);
        // From read position to key, so a row can be traced to its entry after its key was
        // changed. For hello="Hi" at 0 and a hidden empty bye at 1, shown is hello to "Hi" and
        // positions is 0 to hello.
        state.positions.insert(int(k), e.key);
        if (!e.comment.isEmpty())
            state.comments.insert(e.key, e.comment);
    }
    return state;
}

// Makes the maps of what the rows were shown from the kept content, the first time they are
// needed.
void StringsDocumentState::fillMaps()
{
    // No kept content means the maps are already filled or there is nothing to fill them from, so
    // a repeated call does nothing.
    if (!readMaps)
        return;
    // Made in full before readMaps is reset, because asRead() reads from it. Only the three maps
    // are taken over; the other fields of this state stay as they are.
    StringsDocumentState made = asRead(*readMaps, filter);
    shown = std::move(made.shown);
    positions = std::move(made.positions);
    comments = std::move(made.comments);
    readMaps.reset();
}

// What each key's row currently counts as shown: the values as read, with those of later writes
// laid over them. It is const and does not keep the maps, so while readMaps is set every call
// derives them again.
QHash<QString, QString> StringsDocumentState::shownValues() const
{
    QHash<QString, QString> asShown = readMaps ? asRead(*readMaps, filter).shown : shown;
    if (!shownByMemo || !memo)
        return asShown;
    // Keep in sync with the writer's shown of a write: a memo's lines have distinct plain keys,
    // and their writes since only changed values that stayed non-empty.
    QHash<QString, QString> now = std::move(asShown);
    // An empty value in the memo leaves the value as read. Shown a="1" and b="2" with memo values
    // "9" for a and empty for b gives a="9" and b="2".
    for (qsizetype i = 0; i < memo->values.size(); ++i) {
        if (const QString &value = memo->values.value(i); !value.isEmpty())
            now.insert(memo->values.record(i).key, value);
    }
    return now;
}

// The content with the patches applied. The stored content itself is returned when there are no
// patches, or null when there is no content.
std::shared_ptr<const strings::FileContent> StringsDocumentState::currentContent() const
{
    if (!content || patches.isEmpty())
        return content;
    auto made = strings::patched(*content, patches);
    // Null here means the patched text could not be told from the parts; the caller has to parse
    // the bytes instead.
    return made ? std::make_shared<const strings::FileContent>(std::move(*made)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Project scan

std::optional<XcodeFileKind> XcodeFileReader::fileKind(const std::optional<QString> &lastKnownFileType,
                                                       const std::optional<QString> &explicitFileType)
{
    // The explicit type counts only when there is no last known one; the two are not compared.
    const auto type = lastKnownFileType ? lastKnownFileType : explicitFileType;
    if (!type)
        return std::nullopt;
    const QString lower = type->toLower();
    // Order matters: ".plist.stringsdict" is no .strings file, ".plist.strings" no property list.
    static constexpr std::pair<const char16_t *, XcodeFileKind> table[] = {
        {u".storyboard", XcodeFileKind::storyboard},
        {u".stringsdict", XcodeFileKind::stringsdict},
        {u".strings", XcodeFileKind::strings},
        {u".xib", XcodeFileKind::xib},
        {u".plist.xml", XcodeFileKind::plist},
        {u".plist", XcodeFileKind::plist},
        {u".swift", XcodeFileKind::source},
        {u".xcconfig", XcodeFileKind::xcconfig},
        {u".assetcatalog", XcodeFileKind::assetCatalog},
        {u".c.h", XcodeFileKind::header},
        {u".c.objc", XcodeFileKind::source},
        {u".framework", XcodeFileKind::framework},
        {u".xcstrings", XcodeFileKind::stringCatalog},
        {u".intentdefinition", XcodeFileKind::intentDefinition},
    };
    // The first text contained in the type wins, wherever it stands. "text.plist.strings" reaches
    // .strings before .plist, while "text.json.xcstrings" passes .strings by, since its dot is
    // followed by xc.
    for (const auto &[text, kind] : table) {
        if (lower.contains(QStringView(text)))
            return kind;
    }
    return std::nullopt;
}

// The kinds this reader makes files of. Any other, such as source, framework or .stringsdict,
// gives none, and the scans leave such an element out.
std::optional<FileType> XcodeFileReader::fileType(XcodeFileKind kind)
{
    switch (kind) {
    case XcodeFileKind::storyboard: return FileType::storyboard;
    case XcodeFileKind::strings: return FileType::strings;
    case XcodeFileKind::xib: return FileType::xib;
    case XcodeFileKind::plist: return FileType::plist;
    case XcodeFileKind::stringCatalog: return FileType::xcstrings;
    case XcodeFileKind::intentDefinition: return FileType::intentdefinition;
    default: return std::nullopt;
    }
}

// Resolves an element against the source root; none when the project cannot place it.
std::optional<QString> XcodeFileReader::fullPath(const XcodeProject &project, const PBXFileElement &element)
{
    auto path = project.fullPath(element, project.sourceRoot());
    if (!path)
        return std::nullopt;
    QStringList parts = path->split(u'/');
    // Counts path parts that contain .lproj in any letter case.
    const auto lproj = std::count_if(parts.begin(), parts.end(), [](const QString &part) {
        return part.contains(QStringLiteral(".lproj"), Qt::CaseInsensitive);
    });
    // A file in a language folder inside another language folder belongs to the inner one.
    if (lproj > 1 && parts.size() >= 4) {
        parts.remove(parts.size() - 4, 2);
        return parts.join(u'/');
    }
    return *path;
}

namespace {

// Keeps the order in which languages are first seen and takes an empty optional as nothing to add.
void addUnique(QList<Language> &list, const std::optional<Language> &language)
{
    if (language && !list.contains(*language))
        list.append(*language);
}

// Which native targets ship which elements: built once per scan.
struct TargetIndex {
    struct Target {
        QString id;
        QString name;
        // Ids of the folders the target takes in whole. Their files have no build file of their
        // own, so the folder scan finds a target through these.
        QStringList synchronizedGroups;
    };
    QList<Target> targets;
    // Element id to positions in `targets`, so the order of that list must not change once this is
    // built.
    QHash<QString, QList<int>> byElement;

    explicit TargetIndex(const XcodeProject &project)
    {
        const auto natives = project.nativeTargets();
        for (const auto &target : natives) {
            const int t = int(targets.size());
            // Added before the phase is looked at: a target without a resources phase may still
            // own synchronized folders and must be found by them.
            targets.append({target.id(), target.name().value_or(QString()),
                            target.strings(QStringLiteral("fileSystemSynchronizedGroups"))});
            const auto phase = target.resourcesBuildPhase();
            if (!phase)
                continue;
            for (const auto &buildFile : phase.files()) {
                const auto element = buildFile.fileRef();
                if (!element)
                    continue;
                add(element.id(), t);
                // A build file names the variant group, but makeFile() looks up the id of a single
                // language's file. The children are therefore entered under the same target.
                if (const auto variant = element.as<PBXVariantGroup>()) {
                    for (const auto &child : variant.childIds())
                        add(child, t);
                }
            }
        }
    }

    // An element reached twice, through its group and by its own build file, names its target
    // once.
    void add(const QString &id, int t)
    {
        auto &list = byElement[id];
        if (!list.contains(t))
            list.append(t);
    }

    // The two lists run in parallel: the name at a position belongs to the id at the same
    // position. No indices give two empty lists.
    Extras extras(const QList<int> &indices) const
    {
        QStringList ids, names;
        for (int t : indices) {
            ids.append(targets[t].id);
            names.append(targets[t].name);
        }
        Extras extras;
        extras.insert(ExtrasKey::targetsUuids, ids);
        extras.insert(ExtrasKey::targetsNames, names);
        return extras;
    }
};

// The name shown for the group's place. For a file in Res inside App, both with a path and App
// under a main group without one, it is App. A direct parent without a path gives its own name
// instead, or an empty text.
QString parentNameOf(const PBXFileElement &element)
{
    PBXGroup parent = element.parent();
    if (!parent)
        return {};
    auto path = parent.path();
    if (!path)
        return parent.name().value_or(QString());
    QString name = *path;
    // The highest ancestor reached through groups that all have a path.
    for (PBXGroup current = parent; current;) {
        const auto currentPath = current.path();
        // Stops at the first group without a path, so folders above such a group do not count.
        if (!currentPath)
            break;
        name = *currentPath;
        current = current.parent();
    }
    return name;
}

// What the steps of one scan share. The first four members are references, so the project, path,
// index and options must outlive it.
struct ScanContext {
    const XcodeProject &project;
    const QString &projectPath;
    const TargetIndex &targets;
    const XcodeFileReaderOptions &options;
    // Paths that already have a group. A file both referenced in the project and lying in a
    // synchronized folder is thereby listed once.
    QSet<QString> seenPaths;
    // Folder names such as "xx.lproj" that look like a region but give no language, each once.
    QStringList unrecognised;
    /// The files (by uuid) whose region the table lacks, read as its language ("el_GR").
    QSet<QString> fallbacks;
};

// A name that stands where a region does: "yue", "nb-NO", "pt_BR"; not "Localizable.strings".
bool looksLikeRegion(const QString &name)
{
    // Two or three letters, then parts of two to eight letters or digits: zh-Hans-CN passes.
    // "Base" and "Main" have four letters and fail, so they are not reported as unknown languages.
    static const QRegularExpression region(QStringLiteral("^[a-zA-Z]{2,3}([-_][A-Za-z0-9]{2,8})*$"));
    return region.match(name).hasMatch();
}

void noteUnrecognised(ScanContext &scan, const QString &region)
{
    const QString folder = region + QStringLiteral(".lproj");
    // "mul" holds the interface catalogs of every language, not a language of its own.
    if (looksLikeRegion(region) && region != u"mul" && !scan.unrecognised.contains(folder))
        scan.unrecognised.append(folder);
}

// Older projects name regions with an underscore ("en_GB.lproj", knownRegions "pt_PT"): the
// same regions as their hyphenated codes.
std::optional<Language> regionLanguage(const QString &code)
{
    // The code is tried as written first; only then does pt_PT become pt-PT. The replacement works
    // on a copy because QString::replace() changes the string it is called on.
    if (auto language = Language::fromCode(code))
        return language;
    if (code.contains(u'_'))
        return Language::fromCode(QString(code).replace(u'_', u'-'));
    return std::nullopt;
}

// Makes the file of one reference, or null when its type is not handled, no language is known or
// its path cannot be resolved. For a catalog the given language is used as is; for other types the
// reference's name decides, and the given language stays only if the name tells none.
FilePtr makeFile(ScanContext &scan, const PBXFileReference &reference, std::optional<Language> language)
{
    const auto kind = XcodeFileReader::fileKind(reference.lastKnownFileType(), reference.explicitFileType());
    const auto type = kind ? XcodeFileReader::fileType(*kind) : std::nullopt;
    if (!type)
        return nullptr;
    if (*type != FileType::xcstrings) {
        if (const auto name = reference.name()) {
            // Region forms are read as JSON folder names are: "pt_BR" is pt-BR, and "el_GR",
            // a region the table lacks, is Greek.
            const auto named = languagefolders::jsonFolderLanguage(*name);
            if (named.exact) {
                language = named.exact;
            } else if (named.base) {
                language = named.base;
                // Remembered by uuid, so that leaveOutRepeatedLanguages() can prefer a folder that
                // names the language exactly.
                scan.fallbacks.insert(reference.id());
            } else {
                noteUnrecognised(scan, *name);
            }
        }
    }
    if (!language)
        return nullptr;
    const auto path = XcodeFileReader::fullPath(scan.project, reference);
    if (!path)
        return nullptr;
    // An element that no target ships gets an empty list from value(), and so extras with no
    // targets.
    return std::make_shared<File>(reference.id(), *type, *language, *path, scan.projectPath,
                                  scan.targets.extras(scan.targets.byElement.value(reference.id())));
}

// The .lproj resources and String Catalogs on disk below a synchronized folder: one group per
// resource name in each folder of language folders, one per catalog.
void scanSynchronizedFolder(ScanContext &scan, const PBXFileSystemSynchronizedRootGroup &root,
                            QList<FileGroupPtr> &groups)
{
    // A folder that cannot be resolved or is not on disk adds no groups and is no error.
    const auto folder = scan.project.fullPath(root, scan.project.sourceRoot());
    if (!folder || !fs::isDirectory(*folder))
        return;
    const QString rootName = root.path().value_or(root.name().value_or(fs::lastComponent(*folder)));

    // Targets that hold this folder, with the paths each one excludes.
    struct Member {
        int target;
        QStringList exceptions;
    };
    // A target that does not list this root is left out here, so its exceptions are ignored below.
    QList<Member> members;
    for (int t = 0; t < scan.targets.targets.size(); ++t) {
        if (scan.targets.targets[t].synchronizedGroups.contains(root.id()))
            members.append(Member{t, QStringList()});
    }
    // Each exception set speaks for one target: a file left out of one target still ships with the
    // others that hold the folder.
    for (const auto &set : root.exceptions()) {
        const auto target = set.target();
        for (auto &member : members) {
            if (target && scan.targets.targets[member.target].id == target.id())
                member.exceptions += set.membershipExceptions();
        }
    }
    // The targets a file belongs to, by its paths relative to the root. An exception may name the
    // file, the resource without its language folder, or a folder above it; the added slash keeps
    // "Res" from matching "Resources/a.strings".
    auto targetsOf = [&](const QString &relative, const QString &variantRelative) {
        QList<int> indices;
        for (const auto &member : members) {
            const bool excluded = std::any_of(member.exceptions.begin(), member.exceptions.end(), [&](QString e) {
                // The prefix is 12 characters long: "/Localized: Res/Main.strings" becomes
                // "Res/Main.strings", which is compared with the path that has no .lproj folder.
                // The parameter is a copy, so the stored exception stays whole.
                if (e.startsWith(QStringLiteral("/Localized: ")))
                    e = e.mid(12);
                return e == relative || e == variantRelative || relative.startsWith(e + u'/');
            });
            if (!excluded)
                indices.append(member.target);
        }
        return scan.targets.extras(indices);
    };

    QStringList paths;
    QDirIterator it(*folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // The directory iterator promises no order. Sorting makes the groups and their files come out
    // alike on each scan.
    std::sort(paths.begin(), paths.end());

    // A group being gathered. The files of one resource lie in several language folders, so a
    // FileGroup is made only after the whole walk.
    struct Pending {
        QString name;
        QString parentName;
        QString localPath;
        QList<FilePtr> files;
    };
    QList<Pending> pending;
    // Holds positions in `pending`, not pointers, because the list may move its items when it
    // grows.
    QHash<QString, qsizetype> byResource;
    const QDir base(*folder);
    for (const QString &path : paths) {
        if (scan.seenPaths.contains(path))
            continue;
        const QString fileName = fs::lastComponent(path);
        // The type derived from the file name goes through the same table as the types stored in a
        // project.
        const auto kind = XcodeFileReader::fileKind(fileTypeForExtension(fileName), std::nullopt);
        const auto type = kind ? XcodeFileReader::fileType(*kind) : std::nullopt;
        if (!type)
            continue;
        const QString relative = base.relativeFilePath(path);
        // These files have no object in the project, so the id is made from the path: the first 24
        // of the hash's 32 hex digits, the length of an Xcode object id. The same path gives the
        // same id on every scan.
        const QString id = crypto::md5Hex(path).left(24).toUpper();
        // A catalog holds all its languages, so it is a group of its own and needs no .lproj
        // folder. For Sub/Localizable.xcstrings in the root App the parent name is App/Sub;
        // directly in the root it is App.
        if (*type == FileType::xcstrings) {
            const QString relativeFolder = fs::parent(relative);
            Pending group{fileName,
                          relativeFolder == QStringLiteral(".") || relativeFolder.isEmpty()
                              ? rootName
                              : rootName + u'/' + relativeFolder,
                          path,
                          {}};
            // A catalog lies in no language folder, so both forms of its path are the same.
            const Extras extras = targetsOf(relative, relative);
            for (const auto &language : XcodeFileReader::catalogLanguages(scan.project, path))
                group.files.append(std::make_shared<File>(id, FileType::xcstrings, language, path, scan.projectPath, extras));
            scan.seenPaths.insert(path);
            pending.append(std::move(group));
            continue;
        }
        const QString lprojFolder = fs::parent(path);
        const QString folderName = fs::lastComponent(lprojFolder);
        // Only files directly inside a language folder count from here on; a plist elsewhere in
        // the tree is passed over.
        if (!folderName.endsWith(QStringLiteral(".lproj"), Qt::CaseInsensitive))
            continue;
        if ((*type == FileType::xib && scan.options.ignoreXibFile)
            || (*type == FileType::storyboard && scan.options.ignoreStoryboardFile))
            continue;
        // Cuts the six characters of ".lproj": zh-Hans.lproj is looked up as zh-Hans.
        const auto named = languagefolders::jsonFolderLanguage(folderName.chopped(6));
        const std::optional<Language> language = named.exact ? named.exact : named.base;
        if (!language) {
            noteUnrecognised(scan, folderName.chopped(6));
            continue;
        }
        if (!named.exact)
            scan.fallbacks.insert(id);
        const QString resourcesFolder = fs::parent(lprojFolder);
        const QString resource = fs::lastComponentWithoutExtension(fileName);
        // Folder and resource name without extension, so Base.lproj/Main.storyboard and
        // fr.lproj/Main.strings share a group. The line break keeps the two parts apart.
        const QString key = resourcesFolder + u'\n' + resource;
        const QString relativeResources = base.relativeFilePath(resourcesFolder);
        // The path as if there were no language folder: Res/fr.lproj/Main.strings gives
        // Res/Main.strings, and a file in a language folder right below the root gives just its
        // name.
        const QString variantRelative =
            (relativeResources == QStringLiteral(".") ? QString() : relativeResources + u'/') + fileName;
        auto file = std::make_shared<File>(id, *type, *language, path, scan.projectPath,
                                           targetsOf(relative, variantRelative));
        scan.seenPaths.insert(path);
        auto found = byResource.find(key);
        if (found == byResource.end()) {
            // The size before the append is the position the new group will get, so this line has
            // to stay ahead of it.
            found = byResource.insert(key, pending.size());
            pending.append({fileName,
                            relativeResources == QStringLiteral(".") ? rootName : rootName + u'/' + relativeResources,
                            resourcesFolder,
                            {}});
        }
        // Taken after the append, which could otherwise have left the reference pointing at moved
        // items.
        auto &group = pending[*found];
        // An interface file names the resource, as the variant group of a storyboard does.
        if (*type == FileType::storyboard || *type == FileType::xib)
            group.name = fileName;
        group.files.append(std::move(file));
    }
    for (auto &group : pending) {
        groups.append(std::make_shared<FileGroup>(group.name, group.parentName, group.files,
                                                  LocalizableStatus::unloaded, true, group.localPath));
    }
}

// A group keeps one file per language: two .lproj folders of one language ("pt-BR.lproj" beside
// "pt_BR.lproj") would each be saved with the other's values.
void leaveOutRepeatedLanguages(const QList<FileGroupPtr> &groups, const QSet<QString> &fallbacks,
                               QList<RepeatedLanguageFolder> &repeated)
{
    auto folderOf = [](const File &file) { return fs::lastComponent(fs::parent(file.path)); };
    // Describes a file's folder for the resolver. A file read by fallback goes in the second
    // field, so the first, the exact language, stays empty; both record which separator the
    // folder's name uses.
    auto folderLanguage = [&](const File &file) {
        const QString folder = folderOf(file);
        const QString region = folder.endsWith(QStringLiteral(".lproj"), Qt::CaseInsensitive) ? folder.chopped(6) : folder;
        // A region form read as its language gives way to a folder of the language itself.
        if (fallbacks.contains(file.uuid))
            return languagefolders::FolderLanguage{{}, file.language, folder, languagefolders::separatorForm(region), false};
        return languagefolders::FolderLanguage{file.language, {}, folder, languagefolders::separatorForm(region), false};
    };
    // Every .lproj folder of the project once: the form most of them use decides.
    QList<languagefolders::FolderLanguage> voters;
    // Folder names are compared without their path, so fr.lproj in ten groups gives one vote.
    QSet<QString> seen;
    for (const FileGroupPtr &group : groups) {
        for (const FilePtr &file : group->files) {
            if (file->type != FileType::xcstrings && !seen.contains(folderOf(*file))) {
                seen.insert(folderOf(*file));
                voters.append(folderLanguage(*file));
            }
        }
    }
    for (const FileGroupPtr &group : groups) {
        // The two lists are filled together: position i is the same file in folders, files and the
        // readings made from them.
        QList<languagefolders::FolderLanguage> folders;
        QList<FilePtr> files;
        for (const FilePtr &file : group->files) {
            // The languages of a catalog are one file's, each once.
            if (file->type == FileType::xcstrings)
                continue;
            folders.append(folderLanguage(*file));
            files.append(file);
        }
        // Resolved per group, but with the voters of the whole project, so that the same pair of
        // folders is judged by the same votes in every group.
        const QList<languagefolders::FolderReading> readings = languagefolders::resolve(folders, voters);
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (!readings[i].repeats)
                continue;
            // The loop runs over the separate `files` list, so taking items out of the group does
            // not shift its positions.
            group->files.removeOne(files[i]);
            const QString name = folders[i].name;
            // A folder name is reported once, though it may repeat a language in many groups. The
            // last field marks a folder that was read only by fallback.
            if (std::none_of(repeated.cbegin(), repeated.cend(), [&](const auto &f) { return f.name == name; }))
                repeated.append({name, *readings[i].repeats, folders[readings[i].readInstead].name, !folders[i].exact});
        }
    }
    std::stable_sort(repeated.begin(), repeated.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
}

// "A group of the project file holds itself: App > Assets > App; left out, as they lie only
// inside it: Localizable.strings".
QString groupCycleWarning(const QStringList &names, const QStringList &leftOut)
{
    QString line = UIText::format(u"xcode_group_holds_itself", names.join(QStringLiteral(" > ")));
    if (!leftOut.isEmpty())
        line += QStringLiteral("; ") + UIText::format(u"xcode_group_cycle_left_out", leftOut.join(QStringLiteral(", ")));
    return line;
}

// Unicode code point order of parent name followed by name.
QList<uint> sortText(const FileGroup &group)
{
    // QString compares UTF-16 units, which puts characters beyond U+FFFF ahead of those from
    // U+E000 to U+FFFF. Whole code points avoid that.
    return (group.parentName + group.name).toUcs4();
}

} // namespace

// The languages a catalog is offered in: the project's known regions first, then those in the
// catalog itself. A language therefore appears even before the catalog has any text in it.
QList<Language> XcodeFileReader::catalogLanguages(const XcodeProject &project, const QString &catalogPath)
{
    QList<Language> languages;
    for (const auto &object : project.projects()) {
        for (const auto &code : object.knownRegions()) {
            auto language = regionLanguage(code);
            // "Base" stands for the development files in a project's regions and is no language to
            // translate into.
            if (language && language->code() != QStringLiteral("Base"))
                addUnique(languages, language);
        }
    }
    // The catalog's own languages, then its source language; one that does not decode adds none.
    const auto codes = StringCatalogReader::languageCodes(catalogPath);
    // A catalog that cannot be read still gets the project's regions.
    if (!codes)
        return languages;
    for (const QString &code : *codes)
        addUnique(languages, Language::fromCode(code));
    return languages;
}

// Opens the project and makes its groups in the order found. The pointer parameters are optional
// outputs, skipped when null. An error means the project itself could not be opened; an element
// that cannot be used is left out of the result.
Result<QList<FileGroupPtr>> XcodeFileReader::scanProject(const QString &givenPath, QStringList *unrecognised,
                                                         std::optional<Language> *development,
                                                         QList<RepeatedLanguageFolder> *repeated,
                                                         QStringList *warnings) const
{
    // Files carry absolute paths, whatever folder the caller runs in.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(givenPath));
    auto opened = XcodeProject::open(path);
    if (!opened) {
        qWarning().noquote() << QStringLiteral("读取XcodeProj失败:") << opened.error().message();
        // The caller gets one general code for every cause; the cause itself goes only to the log.
        return std::unexpected(makeError<BookError>(
            BookError::business(BookErrorCode(BookErrorCode::Case::localizeReadXcodeProjFail))));
    }
    const XcodeProject &project = *opened;
    const TargetIndex targets(project);
    ScanContext scan{project, path, targets, m_options, {}, {}};
    // Set to none when the project names no development region or one that gives no language.
    if (development) {
        const auto region = project.rootObject().developmentRegion();
        *development = region ? regionLanguage(*region) : std::nullopt;
    }
    QList<FileGroupPtr> groups;
    // What lies in a group cut off from the project by a cycle is told, not dropped silently.
    const QList<XcodeProject::GroupCycle> cycles = project.groupCycles();
    // Parallel to `cycles`: the names at a position lie in the cycle at that position.
    QList<QStringList> leftInCycles(cycles.size());
    // Notes an element under the cycle that cuts it off. Called only for elements that gave no
    // group or path; in a project without cycles it does nothing.
    const auto cutOff = [&](const PBXObject &element, const QString &name) {
        const qsizetype cycle = cycles.isEmpty() ? -1 : project.detachedCycleOf(element);
        if (cycle >= 0 && !leftInCycles[cycle].contains(name))
            leftInCycles[cycle].append(name);
    };

    for (const auto &variant : project.variantGroups()) {
        const auto name = variant.name();
        const auto children = variant.children();
        if (!name || children.isEmpty())
            continue;
        QList<FilePtr> files;
        for (const auto &child : children) {
            const auto reference = child.as<PBXFileReference>();
            if (!reference)
                continue;
            // No language is given, so the child's name must tell it; a child whose name does not
            // is dropped.
            auto file = makeFile(scan, reference, std::nullopt);
            if (!file)
                continue;
            if ((file->type == FileType::xib && m_options.ignoreXibFile)
                || (file->type == FileType::storyboard && m_options.ignoreStoryboardFile))
                continue;
            // Ignored interface files are not recorded, so the folder walk meets them again. It
            // tests the same two options; keep both checks alike, or the files come back as groups
            // there.
            scan.seenPaths.insert(file->path);
            files.append(std::move(file));
        }
        if (files.isEmpty()) {
            cutOff(variant, *name);
            continue;
        }
        auto localPath = project.fullPath(variant, project.sourceRoot());
        groups.append(std::make_shared<FileGroup>(*name, parentNameOf(variant), files, LocalizableStatus::unloaded,
                                                  true, localPath ? std::optional<QString>(*localPath) : std::nullopt));
    }

    for (const auto &reference : project.fileReferences()) {
        // Compares an optional with a value: a reference of unknown kind differs too and is
        // skipped.
        if (fileKind(reference.lastKnownFileType(), reference.explicitFileType()) != XcodeFileKind::stringCatalog)
            continue;
        const auto catalogPath = fullPath(project, reference);
        const auto referencePath = reference.path();
        const auto parent = reference.parent();
        if (!catalogPath)
            cutOff(reference, referencePath.value_or(reference.name().value_or(reference.id())));
        if (!catalogPath || !referencePath || !parent)
            continue;
        // A catalog in a group that only has a name, or an interface catalog beside a
        // storyboard's Base ("mul.lproj/Main.xcstrings" in its variant group), is found through
        // its full path like any reference; it is a catalog group of its own.
        const QString name = parent.path() ? *referencePath : fs::lastComponent(*referencePath);
        // Falls back from the parent's path to its name and then to the folder the catalog lies
        // in.
        const QString parentName =
            parent.path().value_or(parent.name().value_or(fs::lastComponent(fs::parent(*catalogPath))));
        QList<FilePtr> files;
        // One file per language, all with the same uuid and path: saving any of them writes the
        // one catalog.
        for (const auto &language : catalogLanguages(project, *catalogPath)) {
            if (auto file = makeFile(scan, reference, language))
                files.append(std::move(file));
        }
        // Recorded even when no language was found, so the folder walk does not list the catalog a
        // second time.
        scan.seenPaths.insert(*catalogPath);
        groups.append(std::make_shared<FileGroup>(name, parentName, files, LocalizableStatus::unloaded, true,
                                                  *catalogPath));
    }

    // Last of the three sources, because the walk relies on seenPaths holding what the project
    // refers to by itself.
    for (const auto &root : project.synchronizedRootGroups()) {
        if (!project.fullPath(root, project.sourceRoot()))
            cutOff(root, root.path().value_or(root.name().value_or(root.id())));
        scanSynchronizedFolder(scan, root, groups);
    }
    // After all three sources, when the names left inside each cycle are complete.
    for (qsizetype i = 0; i < cycles.size(); ++i) {
        const QString line = groupCycleWarning(cycles[i].names, leftInCycles[i]);
        qWarning().noquote() << line;
        if (warnings)
            warnings->append(line);
    }
    // Needs every group at once, since the folder form used most across the project decides
    // between two folders of one language.
    QList<RepeatedLanguageFolder> leftOut;
    leaveOutRepeatedLanguages(groups, scan.fallbacks, leftOut);
    if (repeated)
        *repeated = leftOut;
    if (unrecognised) {
        *unrecognised = scan.unrecognised;
        unrecognised->sort();
    }
    return groups;
}

// Just the groups of scan(); its warnings, repeated folders and unrecognised folders are dropped.
Result<QList<FileGroupPtr>> XcodeFileReader::fileGroups(const LocalizeProject &project)
{
    auto scanned = scan(project);
    if (!scanned)
        return std::unexpected(scanned.error());
    return std::move(scanned->groups);
}

Result<ProjectScan> XcodeFileReader::scan(const LocalizeProject &project)
{
    // A project of another type or without its paths gives an empty scan, not an error.
    if (project.type != LocalizeProjectType::ios || !project.path || !project.rootPath)
        return ProjectScan{};
    const QString path = project.resolvedPath().value_or(*project.path);
    ProjectScan scanned;
    auto groups = scanProject(path, &scanned.unrecognisedFolders, &scanned.developmentLanguage,
                              &scanned.repeatedFolders, &scanned.warnings);
    if (!groups)
        return std::unexpected(groups.error());
    // Writes of these files may land only inside the project's folders.
    const QStringList roots{project.resolvedRootPath().value_or(*project.rootPath), fs::parent(path)};
    // Set on every file, whatever its source, so the writer finds the limits in the file itself.
    for (const auto &group : *groups) {
        for (const auto &file : group->files)
            file->extras.insert(XcodeExtrasKey::projectRoots, roots);
    }
    // The sort text is made once per group instead of at each comparison.
    QList<std::pair<QList<uint>, FileGroupPtr>> keyed;
    keyed.reserve(groups->size());
    for (const auto &group : *groups)
        keyed.append({sortText(*group), group});
    // Groups with equal text keep the order in which the scan found them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<FileGroupPtr> sorted;
    sorted.reserve(keyed.size());
    for (auto &[key, group] : keyed)
        sorted.append(std::move(group));
    scanned.groups = std::move(sorted);
    return scanned;
}

// The distinct display names or bundle identifiers set in the build configurations of the native
// targets. An unopened project gives an empty set, as one without such settings does.
QSet<QString> XcodeFileReader::bundleValues(bool displayName, const QString &projectPath)
{
    auto opened = XcodeProject::open(projectPath);
    if (!opened) {
        qWarning().noquote() << QStringLiteral("读取XcodeProj失败:") << opened.error().message();
        return {};
    }
    const QString projectName = fs::lastComponentWithoutExtension(projectPath);
    const QString setting = displayName ? QStringLiteral("INFOPLIST_KEY_CFBundleDisplayName")
                                        : QStringLiteral("PRODUCT_BUNDLE_IDENTIFIER");
    QSet<QString> values;
    for (const auto &target : opened->nativeTargets()) {
        const QString name = target.name().value_or(QString());
        // For App.xcodeproj the targets AppUITests and AppTests are left out. The names must match
        // exactly, so a test target named otherwise is included.
        if (m_options.ignoreUITestsFile
            && (name == projectName + QStringLiteral("UITests") || name == projectName + QStringLiteral("Tests")))
            continue;
        const auto list = target.buildConfigurationList();
        if (!list)
            continue;
        for (const auto &configuration : list.buildConfigurations()) {
            const auto value = configuration.buildSetting(setting);
            // Settings that are lists or empty are passed over. The set keeps a value shared by
            // Debug and Release once.
            if (value && value->isString() && !value->toString().isEmpty())
                values.insert(value->toString());
        }
    }
    return values;
}

} // namespace varnolt
