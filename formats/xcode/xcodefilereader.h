#pragma once

#include "core/localfileio.h"
#include "core/localizable.h"
#include "formats/catalog/stringcatalogreader.h"
#include "formats/xcode/infoplist.h"
#include "formats/xcode/interfacefile.h"
#include "formats/xcode/stringsfile.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

namespace xcodeproj {
class XcodeProject;
class PBXFileElement;
class PBXFileReference;
class PBXVariantGroup;
} // namespace xcodeproj

/// What the Xcode reader reads; every reader is made with these defaults.
struct XcodeFileReaderOptions {
    bool importAllPlistKeys = false;              ///< consulted by nothing
    bool ignoreEmptyValues = true;                ///< .strings: drop entries whose value is empty
    bool ignoreOnlyWhitespaceValues = false;      ///< .strings: drop values of spaces and tabs only
    bool ignoreUnusedValuesInStoryboards = false; ///< consulted by nothing
    bool ignoreCommentsInStoryboards = false;     ///< .strings: keep storyboard object comments raw
    bool ignoreXibFile = true;                    ///< scan: leave xib files out of groups
    bool ignoreStoryboardFile = false;            ///< scan: leave storyboard files out of groups
    bool ignoreInfoPlistFile = false;             ///< consulted by nothing
    bool ignoreUITestsFile = true;                ///< bundle values: skip "<name>UITests"/"<name>Tests"
    bool ignoreTestsFile = true;                  ///< consulted by nothing

    friend bool operator==(const XcodeFileReaderOptions &, const XcodeFileReaderOptions &) = default;
};

/// The kind of a project file reference, from its Xcode file type.
enum class XcodeFileKind {
    storyboard, stringsdict, strings, xib, plist, source, xcconfig, assetCatalog, header,
    framework, stringCatalog, intentDefinition,
};

/// Reads `ios` projects: the project scan into file groups, and the lines of each file.
/// Holds no state that changes after construction, so one reader may serve several threads.
class XcodeFileReader : public LocalFileReader, public BundleValueReader {
public:
    // The patterns of the reader's formats, in ICU syntax, compiled without options.
    static const QString findStringExpression;
    static const QString cleanStringExpression;
    static const QString findInlineCommentExpression;
    static const QString findPrologueCommentExpression;
    static const QString cleanCommentExpression;
    static const QString storyboardCommentExpression;
    static const QString findVariableExpression;
    static const QString cleanInfoPlistPathExpression;
    /// Line comments, block comments, line comments, then one entry.
    static QString findStringWithCommentExpression();
    static QString findCommentExpression();

    explicit XcodeFileReader(XcodeFileReaderOptions options = {});
    ~XcodeFileReader() override;

    const XcodeFileReaderOptions &readerOptions() const { return m_options; }

    /// Called with the path and the reason when a .strings file cannot be read, so the
    /// program can tell the user; reading still gives no lines. Runs on the reading thread
    /// (post to the main queue from it). Set before first use.
    void setReadProblemHandler(std::function<void(const QString &path, const QString &reason)> handler);

    /// The groups of an `ios` project with `path` and `rootPath`, sorted by parent name and
    /// name; an empty list for another kind or a missing path. Fails when the project file
    /// cannot be loaded.
    Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &project) override;
    /// The same groups, with the language folders whose names are no region of the table and
    /// the project's development region.
    Result<ProjectScan> scan(const LocalizeProject &project) override;
    /// The lines of one file by its type, and its document; an unreadable file gives none.
    LocalFileRead read(const File &file, const LocalFileDocumentPtr &samePath) override;
    /// `read` with a .strings file's lines handed to `sink` as they are made, no list between.
    LocalFileDocumentPtr readInto(const File &file, const LocalFileDocumentPtr &samePath, LineSink &sink) override;
    QSet<QString> bundleValues(bool displayName, const QString &projectPath) override;

    /// The groups of the .xcodeproj at `path` in scan order: variant groups, catalogs named by
    /// file references, then the localizations found in synchronized folders. `unrecognised`
    /// collects the ".lproj" folders whose names are no region of the table; `development` gets
    /// the project's development region; `repeated` the ".lproj" folders left out of a group
    /// because another folder of it is read as their language; `warnings` what the user is
    /// told of the project file's groups (those that hold themselves, and what that left out).
    Result<QList<FileGroupPtr>> scanProject(const QString &path, QStringList *unrecognised = nullptr,
                                            std::optional<Language> *development = nullptr,
                                            QList<RepeatedLanguageFolder> *repeated = nullptr,
                                            QStringList *warnings = nullptr) const;

    /// The entries of a .strings file (text in UTF-8 or UTF-16, or a binary property list).
    QList<FileLineValueHolder> readStringsFile(const QString &path, const XcodeFileReaderOptions &options) const;
    /// The same lines and the file's document (StringsDocumentState); an unreadable file gives
    /// a document with its error.
    LocalFileRead readStringsDocument(const QString &path, const XcodeFileReaderOptions &options) const;
    /// The Base lines of a storyboard or xib, as `ibtool` (or the built-in extractor) gives them.
    interfacefile::Content readInterfaceFile(const QString &path, const XcodeFileReaderOptions &options) const;
    /// The text values of a localized property list (XML or binary), in file order, as read;
    /// `bytesRead` gets the bytes they were read from.
    infoplist::Content readInfoPlist(const QString &path, std::optional<QByteArray> *bytesRead = nullptr) const;
    /// A file's text (a symbolic link is followed); empty when it cannot be read or decoded.
    QString readText(const QString &path) const;

    /// The kind of a reference from its last known or explicit file type.
    static std::optional<XcodeFileKind> fileKind(const std::optional<QString> &lastKnownFileType,
                                                 const std::optional<QString> &explicitFileType);
    /// The file type a kind becomes, or none for kinds that are left out.
    static std::optional<FileType> fileType(XcodeFileKind kind);
    /// An element's absolute path with a nested ".lproj" pair collapsed, or none.
    static std::optional<QString> fullPath(const xcodeproj::XcodeProject &project,
                                           const xcodeproj::PBXFileElement &element);
    /// Known regions of the project (Base left out), then the catalog's languages.
    static QList<Language> catalogLanguages(const xcodeproj::XcodeProject &project, const QString &catalogPath);

protected:
    strings::ReadFilter readFilter() const;

private:
    template <typename Sink>
    LocalFileDocumentPtr readStrings(const QString &path, const XcodeFileReaderOptions &options, Sink &sink) const;

    XcodeFileReaderOptions m_options;
    std::function<void(const QString &, const QString &)> m_readProblem;
    StringCatalogReader m_catalogReader;
};

} // namespace varnolt
