#pragma once

#include "core/error.h"
#include "core/language.h"
#include "core/localfileio.h"
#include "core/localizable.h"
#include "core/uikitservices.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace varnolt {

/// The kind of a project; chooses its reader and writer. Raw values "ios", "xml", "json".
enum class LocalizeProjectType {
    ios,
    xml,
    json,
};

QString rawValue(LocalizeProjectType type);
/// The type whose raw value is exactly `text` (letter case counts), or none.
std::optional<LocalizeProjectType> localizeProjectTypeFromRawValue(const QString &text);
/// ios, xml, json.
const QList<LocalizeProjectType> &allLocalizeProjectTypes();
size_t qHash(LocalizeProjectType type, size_t seed = 0) noexcept;
/// "icon-ios", "icon-android", "icon-json".
QString iconAssetName(LocalizeProjectType type);
/// The kind's icon, loaded anew on each call and drawn as a template (tinted) image.
ImageAsset icon(LocalizeProjectType type);
/// The same, from the asset catalogue of `services`.
ImageAsset icon(LocalizeProjectType type, UiKitServices &services);

/// A stored record that could not be decoded: the key and what was wrong with it.
class DecodingError final : public AppError {
public:
    explicit DecodingError(QString description) : m_description(std::move(description)) {}
    QString message() const override { return m_description; }

private:
    QString m_description;
};

/// The stored date form: "yyyy-MM-dd HH:mm:ss.SSS" in UTC; fixed width, so text order is time
/// order.
QString recordDateText(const QDateTime &date);
/// Reads the stored date form; none for anything else.
std::optional<QDateTime> recordDateFromText(const QString &text);

/// One resource folder of a project. Equal when id, path and projectId are; createdAt is not
/// compared.
struct LocalizePath {
    /// A new id and the current time.
    LocalizePath(QString path, QString projectId);
    LocalizePath(QString id, QString path, QString projectId, QDateTime createdAt);

    QString id;
    QString path;
    QString projectId;
    QDateTime createdAt;

    /// "id", "path", "projectId", "createdAt": the coding keys, also the stored column names.
    static const QStringList &codingKeys();
    /// All four keys.
    QJsonObject toJson() const;
    /// Needs all four keys.
    static Result<LocalizePath> fromJson(const QJsonObject &json);

    friend bool operator==(const LocalizePath &a, const LocalizePath &b)
    {
        return a.id == b.id && a.path == b.path && a.projectId == b.projectId;
    }
};

class LocalizeProject;
using LocalizeProjectPtr = std::shared_ptr<LocalizeProject>;

/// One project the user added. What the user entered is plain fields; the file groups are what
/// the editor's reader found (the project scans nothing itself); bundle sets and the project
/// file's document are made on first use and kept, each guarded by its own mutex.
class LocalizeProject final {
public:
    /// createdAt is now; every lazy member starts empty.
    LocalizeProject(QString id, QString name, LocalizeProjectType type,
                    std::optional<QString> path, std::optional<QString> rootPath,
                    QList<LocalizePath> paths, std::optional<Language> language);

    LocalizeProject(const LocalizeProject &) = delete;
    LocalizeProject &operator=(const LocalizeProject &) = delete;

    QString id;
    QString name;
    LocalizeProjectType type;
    /// For an Xcode project the path of its .xcodeproj.
    std::optional<QString> path;
    /// The project's root folder; a project without one cannot be stored.
    std::optional<QString> rootPath;
    /// The resource folders, in the order given.
    QList<LocalizePath> paths;
    /// For an Android project the language of its default "values" folder.
    std::optional<Language> language;
    QDateTime createdAt;

    /// The project's file groups as the editor last had its reader find them; empty until then.
    QList<FileGroupPtr> fileGroups() const;
    /// Whether the groups were found (an empty list after a failed scan counts).
    bool hasFileGroups() const;
    /// Keeps the groups the editor's reader found.
    void setFileGroups(QList<FileGroupPtr> groups);
    /// Folders the last scan found where language folders stand that name no language (or one
    /// another folder already has): "values-nb-rNO", "ua". Empty until a scan.
    QStringList unrecognisedLanguageFolders() const;
    void setUnrecognisedLanguageFolders(QStringList folders);
    /// Folders the last scan left out because another folder is read as their language.
    QList<RepeatedLanguageFolder> repeatedLanguageFolders() const;
    void setRepeatedLanguageFolders(QList<RepeatedLanguageFolder> folders);
    /// The other lines the last scan told the user (ProjectScan::warnings).
    QStringList scanWarnings() const;
    void setScanWarnings(QStringList lines);
    /// Why the last scan found no groups (its error's message); empty when it did not fail.
    QString scanFailure() const;
    void setScanFailure(QString message);
    /// The language the project is developed in, as its last scan found it (none before).
    std::optional<Language> developmentLanguage() const;
    void setDevelopmentLanguage(std::optional<Language> language);
    /// Bundle identifiers of an Xcode project's targets, asked of `reader` once and kept; empty
    /// for other kinds, without path or without a reader.
    QSet<QString> bundleIds(BundleValueReader *reader) const;
    /// Display names of an Xcode project's targets (asked of `reader` once), or the set holding
    /// `name`.
    QSet<QString> bundleDisplayNames(BundleValueReader *reader) const;
    /// The project's own file as a document with one write lane (an Xcode project's
    /// "project.pbxproj"); null for kinds without one. Made on first use and kept.
    ProjectFileDocumentPtr projectFile() const;

    /// `path` without a trailing "/".
    std::optional<QString> resolvedPath() const;
    /// `rootPath` without a trailing "/".
    std::optional<QString> resolvedRootPath() const;

    /// "id", "name", "type", "path", "rootPath", "paths", "createdAt", "language".
    static const QStringList &codingKeys();
    /// id, name, type, createdAt, and path, language (by code) and rootPath when present.
    /// The folders are not encoded: they are stored as their own records.
    QJsonObject toJson() const;
    /// Requires id, name, type (an exact raw value), paths and createdAt; path, rootPath and
    /// language (a code that parses) when present. Any failure fails the whole project.
    static Result<LocalizeProjectPtr> fromJson(const QJsonObject &json);

    /// By id, name, path, paths and type; rootPath, language, createdAt and lazy members aside.
    friend bool operator==(const LocalizeProject &a, const LocalizeProject &b);

private:
    mutable std::mutex m_groupsMutex;
    std::optional<QList<FileGroupPtr>> m_fileGroups;
    QStringList m_unrecognisedFolders;
    QList<RepeatedLanguageFolder> m_repeatedFolders;
    QStringList m_scanWarnings;
    QString m_scanFailure;
    std::optional<Language> m_developmentLanguage;
    mutable std::mutex m_bundleMutex;
    mutable std::optional<QSet<QString>> m_bundleIds;
    mutable std::optional<QSet<QString>> m_bundleDisplayNames;
    mutable std::mutex m_projectFileMutex;
    mutable ProjectFileDocumentPtr m_projectFile;
};

} // namespace varnolt
