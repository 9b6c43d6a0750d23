#pragma once

#include "core/localfileio.h"
#include "core/outsidechanges.h"
#include "formats/languagefolders.h"
#include "formats/xml/resourcepatch.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

struct LocalizePath;

/// What the Android reader reads. Reading does not depend on it: markup inside a value is
/// always read as written.
struct XMLReadOptions {
    bool ignoreXliff = true;
};

/// What an Android file's document keeps between its read and the next write: what the rows
/// were read with.
struct XMLFileState final : FormatState, OutsideChangesSource {
    explicit XMLFileState(resources::Snapshot snapshot, std::shared_ptr<const OutsideChanges> outside = nullptr)
        : snapshot(std::move(snapshot)), outside(std::move(outside))
    {
    }
    const resources::Snapshot snapshot;
    /// Entries the write that made this state found changed by others; null when none.
    const std::shared_ptr<const OutsideChanges> outside;
    std::shared_ptr<const OutsideChanges> outsideChanges() const override { return outside; }
};

/// A language folder of a res folder.
struct XMLLanguageFolder {
    QString path;
    Language language;
};

/// Reads `xml` projects: "values" and "values-" + qualifier folders in each res folder, one
/// group per resource file name, a row per string, string-array item and plurals quantity.
class XMLFileReader final : public LocalFileReader {
public:
    /// `warn` is called, on the reading thread, with what the user should see as a warning
    /// toast (a res folder that gives nothing); none:
    /// the console.
    explicit XMLFileReader(XMLReadOptions options = {}, std::function<void(const Error &)> warn = {});

    const XMLReadOptions &options() const { return m_options; }

    /// The groups of an `xml` project, res folder by res folder, each sorted by name. Empty for
    /// another kind or without a project language; fails for a project without res folders. A
    /// res folder that gives nothing is shown as an error toast and skipped.
    Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &project) override;
    /// The same groups, with the language folders that name no language and the res folders
    /// that gave nothing.
    Result<ProjectScan> scan(const LocalizeProject &project) override;
    /// The rows of one file and its document (bytes, and what the rows were read with); no rows
    /// and an unreadable document when it cannot be read or parsed (printed).
    LocalFileRead read(const File &file, const LocalFileDocumentPtr &samePath) override;

    /// The groups of every res folder, in order; fails only when there is none.
    Result<QList<FileGroupPtr>> fileGroups(const QList<LocalizePath> &paths);
    /// The groups of one res folder, sorted by name.
    Result<QList<FileGroupPtr>> fileGroups(const QString &folder);
    /// The language folders of a res folder, sorted by name. Fails when it cannot be listed or
    /// holds no "values" entry.
    Result<QList<XMLLanguageFolder>> languageFolders(const QString &folder);
    /// The names (less extension) of the resource files of the language folders.
    QSet<QString> fileNames(const QList<XMLLanguageFolder> &folders) const;
    /// Pre-scan: whether the file holds a string, plurals or string-array element.
    static bool containsStringResources(const QString &path);
    /// A File for `path` in `language` (type by extension).
    File makeFile(const QString &path, Language language) const;

    /// Language folders whose names look like languages but name none of the table, seen by the
    /// last scan (sorted, without repeats).
    QStringList unknownLanguageFolders() const { return m_unknownFolders; }
    /// Language folders the last scan left out as another folder is read as their language.
    QList<RepeatedLanguageFolder> repeatedLanguageFolders() const { return m_repeatedFolders; }

private:
    XMLReadOptions m_options;
    std::function<void(const Error &)> m_warn;
    // The language of the "values" folders, set from the project at every scan.
    std::optional<Language> m_lang;
    // Set by the scan for the roots of the files it makes.
    QString m_projectRoot;
    QString m_resFolder;
    QStringList m_unknownFolders;
    QList<RepeatedLanguageFolder> m_repeatedFolders;
    // The language folders of every res folder of the project being scanned.
    QList<languagefolders::FolderLanguage> m_voters;
    QStringList m_emptyFolders;
};

} // namespace varnolt
