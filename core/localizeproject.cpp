/*
 * Turns project and folder records into JSON objects and back, and holds what is found out about a
 * project while the program runs. Reading goes member by member through small helpers that return
 * either a value or a decoding error, and the first error ends the read. Scan results sit behind
 * one mutex, the project file document and the bundle values behind two others, and the getters
 * hand out copies. The last two are filled on first use and then kept. None of this runtime state
 * is written to the record.
 */
#include "core/localizeproject.h"

#include "platform/crypto/crypto.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>
#include <QTimeZone>

namespace varnolt {

// These texts are what toJson() stores, so changing one makes records already written with it
// unreadable. The switch has no default, which lets the compiler warn when a new type lacks a
// text.
QString rawValue(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios: return QStringLiteral("ios");
    case LocalizeProjectType::xml: return QStringLiteral("xml");
    case LocalizeProjectType::json: return QStringLiteral("json");
    }
    Q_UNREACHABLE();
    return {};
}

// localizeProjectTypeFromRawValue() searches this list, so a type left out here could be written
// to a record but not read back.
const QList<LocalizeProjectType> &allLocalizeProjectTypes()
{
    static const QList<LocalizeProjectType> types = {
        LocalizeProjectType::ios, LocalizeProjectType::xml, LocalizeProjectType::json};
    return types;
}

// Compares with the exact text, case included: "ios" is found, "iOS" gives none.
std::optional<LocalizeProjectType> localizeProjectTypeFromRawValue(const QString &text)
{
    for (const LocalizeProjectType type : allLocalizeProjectTypes()) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

// Equal types have equal texts, so hashing the text agrees with comparing the types.
size_t qHash(LocalizeProjectType type, size_t seed) noexcept
{
    return qHash(rawValue(type), seed);
}

// The name can't be built from rawValue(): the xml type uses "icon-android", not "icon-xml".
QString iconAssetName(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios: return QStringLiteral("icon-ios");
    case LocalizeProjectType::xml: return QStringLiteral("icon-android");
    case LocalizeProjectType::json: return QStringLiteral("icon-json");
    }
    Q_UNREACHABLE();
    return {};
}

// The result of uiKitServices() is dereferenced unchecked, so it has to be non-null by the time
// this is called.
ImageAsset icon(LocalizeProjectType type)
{
    return icon(type, *uiKitServices());
}

ImageAsset icon(LocalizeProjectType type, UiKitServices &services)
{
    ImageAsset asset = imageAsset(iconAssetName(type), services);
    asset.isTemplate = true;
    return asset;
}

namespace {

// Its length, 23 characters, is the length recordDateFromText() accepts, and that function spells
// the date and time halves out again. All three patterns have to change together.
const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

Error missingKey(const QString &key)
{
    return makeError<DecodingError>(QStringLiteral("No value associated with key \"%1\".").arg(key));
}

Error corruptedKey(const QString &key, const QString &what)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the key is not taken
    // for a placeholder.
    return makeError<DecodingError>(
        QStringLiteral("The value of key \"%1\" is not valid: %2.").arg(key, what));
}

/// A required text member.
Result<QString> requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    // Absent and null are both reported as missing, while a value of another kind, such as 5, is
    // reported as corrupted. An empty text passes.
    if (value.isUndefined() || value.isNull())
        return std::unexpected(missingKey(key));
    if (!value.isString())
        return std::unexpected(corruptedKey(key, QStringLiteral("expected text")));
    return value.toString();
}

/// An optional text member: absent and null both mean none.
Result<std::optional<QString>> optionalText(const QJsonObject &json, const QString &key)
{
    // The outer result tells failure from success, the inner optional tells none from a text. An
    // empty text counts as present.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::unexpected(corruptedKey(key, QStringLiteral("expected text")));
    return std::optional<QString>(value.toString());
}

// Passes on the error of requiredText() unchanged, so a missing date and an unreadable one give
// different messages.
Result<QDateTime> requiredDate(const QJsonObject &json, const QString &key)
{
    Result<QString> text = requiredText(json, key);
    if (!text)
        return std::unexpected(text.error());
    std::optional<QDateTime> date = recordDateFromText(*text);
    if (!date)
        return std::unexpected(corruptedKey(key, QStringLiteral("expected a date")));
    return *date;
}

std::optional<QString> withoutTrailingSlash(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    QString result = *path;
    // The size check keeps the root: "/a/b//" becomes "/a/b", but "/" stays "/". An empty path
    // stays empty.
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

} // namespace

QString recordDateText(const QDateTime &date)
{
    // The conversion to UTC must come before formatting, since the text carries no zone and is
    // read back as UTC. The C locale keeps the user's regional settings out of it.
    return QLocale::c().toString(date.toUTC(), dateFormat);
}

std::optional<QDateTime> recordDateFromText(const QString &text)
{
    if (text.size() != dateFormat.size())
        return std::nullopt;
    // Parsed as date and time apart and joined in UTC: parsing the whole text would read it as
    // local time, where a stored time in a daylight-saving gap does not exist.
    const qsizetype space = text.indexOf(u' ');
    // In a well-formed text the space is at 10, so the date is the first 10 characters and the
    // time starts at 11.
    const QDate day = QDate::fromString(text.left(space), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(space + 1), QStringLiteral("HH:mm:ss.zzz"));
    // Without a space, left(-1) and mid(0) both give the whole text, so the calls above are
    // harmless and the case is turned down here.
    if (space < 0 || !day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, QTimeZone::utc());
}

// For a new folder: makes a fresh id and takes the current time. A stored folder goes through the
// constructor below, which keeps both.
LocalizePath::LocalizePath(QString path, QString projectId)
    : id(crypto::uuidString()),
      path(std::move(path)),
      projectId(std::move(projectId)),
      createdAt(QDateTime::currentDateTimeUtc())
{
}

LocalizePath::LocalizePath(QString id, QString path, QString projectId, QDateTime createdAt)
    : id(std::move(id)), path(std::move(path)), projectId(std::move(projectId)), createdAt(std::move(createdAt))
{
}

// These names have to match the ones spelled out in toJson() and fromJson(), which do not read
// this list.
const QStringList &LocalizePath::codingKeys()
{
    static const QStringList keys = {QStringLiteral("id"), QStringLiteral("path"),
                                     QStringLiteral("projectId"), QStringLiteral("createdAt")};
    return keys;
}

// Writes all four members unconditionally because fromJson() requires all four. The date keeps its
// milliseconds.
QJsonObject LocalizePath::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("path"), path);
    json.insert(QStringLiteral("projectId"), projectId);
    json.insert(QStringLiteral("createdAt"), recordDateText(createdAt));
    return json;
}

// When several members are bad, the error names the first in the order id, path, projectId,
// createdAt.
Result<LocalizePath> LocalizePath::fromJson(const QJsonObject &json)
{
    Result<QString> id = requiredText(json, QStringLiteral("id"));
    if (!id)
        return std::unexpected(id.error());
    Result<QString> path = requiredText(json, QStringLiteral("path"));
    if (!path)
        return std::unexpected(path.error());
    Result<QString> projectId = requiredText(json, QStringLiteral("projectId"));
    if (!projectId)
        return std::unexpected(projectId.error());
    Result<QDateTime> createdAt = requiredDate(json, QStringLiteral("createdAt"));
    if (!createdAt)
        return std::unexpected(createdAt.error());
    return LocalizePath(*id, *path, *projectId, *createdAt);
}

// Sets the creation time to now, which suits a new project; fromJson() overwrites it afterwards.
LocalizeProject::LocalizeProject(QString id, QString name, LocalizeProjectType type,
                                 std::optional<QString> path, std::optional<QString> rootPath,
                                 QList<LocalizePath> paths, std::optional<Language> language)
    : id(std::move(id)),
      name(std::move(name)),
      type(type),
      path(std::move(path)),
      rootPath(std::move(rootPath)),
      paths(std::move(paths)),
      language(language),
      createdAt(QDateTime::currentDateTimeUtc())
{
}

// The lock covers the list, not the groups: the copy holds the same shared group objects. A
// project without groups set gives an empty list, so ask hasFileGroups() to tell that from a set
// but empty one.
QList<FileGroupPtr> LocalizeProject::fileGroups() const
{
    const std::lock_guard lock(m_groupsMutex);
    return m_fileGroups.value_or(QList<FileGroupPtr>());
}

bool LocalizeProject::hasFileGroups() const
{
    const std::lock_guard lock(m_groupsMutex);
    return m_fileGroups.has_value();
}

// An empty list also counts as set, so hasFileGroups() is true after this call whatever is passed.
void LocalizeProject::setFileGroups(QList<FileGroupPtr> groups)
{
    const std::lock_guard lock(m_groupsMutex);
    m_fileGroups = std::move(groups);
}

QStringList LocalizeProject::unrecognisedLanguageFolders() const
{
    const std::lock_guard lock(m_groupsMutex);
    return m_unrecognisedFolders;
}

// Each of these setters takes the lock for itself. A reader between two calls can therefore see
// new groups together with older folders or warnings.
void LocalizeProject::setUnrecognisedLanguageFolders(QStringList folders)
{
    const std::lock_guard lock(m_groupsMutex);
    m_unrecognisedFolders = std::move(folders);
}

QList<RepeatedLanguageFolder> LocalizeProject::repeatedLanguageFolders() const
{
    const std::lock_guard lock(m_groupsMutex);
    return m_repeatedFolders;
}

void LocalizeProject::setRepeatedLanguageFolders(QList<RepeatedLanguageFolder> folders)
{
    const std::lock_guard lock(m_groupsMutex);
    m_repeatedFolders = std::move(folders);
}

QStringList LocalizeProject::scanWarnings() const
{
    const std::lock_guard lock(m_groupsMutex);
    return m_scanWarnings;
}

void LocalizeProject::setScanWarnings(QStringList lines)
{
    const std::lock_guard lock(m_groupsMutex);
    m_scanWarnings = std::move(lines);
}

QString LocalizeProject::scanFailure() const
{
    const std::lock_guard lock(m_groupsMutex);
    return m_scanFailure;
}

void LocalizeProject::setScanFailure(QString message)
{
    const std::lock_guard lock(m_groupsMutex);
    m_scanFailure = std::move(message);
}

// Separate from the `language` member: toJson() does not write it and fromJson() does not restore
// it.
std::optional<Language> LocalizeProject::developmentLanguage() const
{
    const std::lock_guard lock(m_groupsMutex);
    return m_developmentLanguage;
}

void LocalizeProject::setDevelopmentLanguage(std::optional<Language> language)
{
    const std::lock_guard lock(m_groupsMutex);
    m_developmentLanguage = language;
}

// Null unless this is an ios project with a path. Later calls return the same document, even if
// `path` has changed since the first.
ProjectFileDocumentPtr LocalizeProject::projectFile() const
{
    if (type != LocalizeProjectType::ios || !path)
        return nullptr;
    const std::lock_guard lock(m_projectFileMutex);
    // The check above guarantees a path to dereference. Dropping trailing slashes first turns
    // "/a/App.xcodeproj/" into "/a/App.xcodeproj/project.pbxproj", without a doubled slash.
    if (!m_projectFile)
        m_projectFile = std::make_shared<ProjectFileDocument>(*resolvedPath() + QStringLiteral("/project.pbxproj"));
    return m_projectFile;
}

QSet<QString> LocalizeProject::bundleIds(BundleValueReader *bundleReader) const
{
    // Held while the reader runs, so a second thread waits and then gets the stored set instead of
    // reading again.
    const std::lock_guard lock(m_bundleMutex);
    if (m_bundleIds)
        return *m_bundleIds;
    if (!path || type != LocalizeProjectType::ios) {
        // Stored as a final answer, so a path set later does not change it.
        m_bundleIds = QSet<QString>();
        return *m_bundleIds;
    }
    // Nothing is stored here, which leaves a later call with a reader free to fill the set.
    if (!bundleReader)
        return {};
    // Kept even when empty, so the reader is asked once at most. The flag false asks for
    // identifiers; bundleDisplayNames() passes true.
    m_bundleIds = bundleReader->bundleValues(false, *path);
    return *m_bundleIds;
}

// Unlike bundleIds(), this asks the reader for a project of any type that has a path, and falls
// back to the project name when no names are found.
QSet<QString> LocalizeProject::bundleDisplayNames(BundleValueReader *bundleReader) const
{
    const std::lock_guard lock(m_bundleMutex);
    if (m_bundleDisplayNames)
        return *m_bundleDisplayNames;
    if (path) {
        // The name is returned without being stored, so a call that brings a reader can still find
        // the real names.
        if (!bundleReader)
            return {name};
        {
            QSet<QString> names = bundleReader->bundleValues(true, *path);
            if (!names.isEmpty()) {
                m_bundleDisplayNames = std::move(names);
                return *m_bundleDisplayNames;
            }
        }
    }
    // Reached without a path or when the reader found nothing. The name is stored as it is now, so
    // renaming the project later does not change this answer.
    m_bundleDisplayNames = QSet<QString>{name};
    return *m_bundleDisplayNames;
}

std::optional<QString> LocalizeProject::resolvedPath() const
{
    return withoutTrailingSlash(path);
}

std::optional<QString> LocalizeProject::resolvedRootPath() const
{
    return withoutTrailingSlash(rootPath);
}

const QStringList &LocalizeProject::codingKeys()
{
    static const QStringList keys = {
        QStringLiteral("id"),    QStringLiteral("name"),      QStringLiteral("type"),
        QStringLiteral("path"),  QStringLiteral("rootPath"),  QStringLiteral("paths"),
        QStringLiteral("createdAt"), QStringLiteral("language"),
    };
    return keys;
}

// Absent optional members are left out, which fromJson() reads as none. The folders are not
// written either, yet fromJson() requires a "paths" list, so it has to be added before this object
// can be read back.
QJsonObject LocalizeProject::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("type"), rawValue(type));
    if (path)
        json.insert(QStringLiteral("path"), *path);
    if (language)
        json.insert(QStringLiteral("language"), language->code());
    if (rootPath)
        json.insert(QStringLiteral("rootPath"), *rootPath);
    json.insert(QStringLiteral("createdAt"), recordDateText(createdAt));
    return json;
}

Result<LocalizeProjectPtr> LocalizeProject::fromJson(const QJsonObject &json)
{
    Result<QString> id = requiredText(json, QStringLiteral("id"));
    if (!id)
        return std::unexpected(id.error());
    Result<QString> name = requiredText(json, QStringLiteral("name"));
    if (!name)
        return std::unexpected(name.error());
    Result<QString> typeText = requiredText(json, QStringLiteral("type"));
    if (!typeText)
        return std::unexpected(typeText.error());
    const std::optional<LocalizeProjectType> type = localizeProjectTypeFromRawValue(*typeText);
    if (!type)
        return std::unexpected(corruptedKey(QStringLiteral("type"),
                                            QStringLiteral("unknown project type \"%1\"").arg(*typeText)));
    Result<std::optional<QString>> path = optionalText(json, QStringLiteral("path"));
    if (!path)
        return std::unexpected(path.error());
    Result<std::optional<QString>> rootPath = optionalText(json, QStringLiteral("rootPath"));
    if (!rootPath)
        return std::unexpected(rootPath.error());

    // The list must be present, but it may be empty.
    const QJsonValue pathsValue = json.value(QStringLiteral("paths"));
    if (pathsValue.isUndefined() || pathsValue.isNull())
        return std::unexpected(missingKey(QStringLiteral("paths")));
    if (!pathsValue.isArray())
        return std::unexpected(corruptedKey(QStringLiteral("paths"), QStringLiteral("expected a list")));
    QList<LocalizePath> paths;
    // One bad folder fails the whole project. A folder's projectId is not compared with the
    // project's own id.
    for (const QJsonValue &item : pathsValue.toArray()) {
        if (!item.isObject())
            return std::unexpected(corruptedKey(QStringLiteral("paths"), QStringLiteral("expected folders")));
        Result<LocalizePath> folder = LocalizePath::fromJson(item.toObject());
        if (!folder)
            return std::unexpected(folder.error());
        paths.append(std::move(*folder));
    }

    Result<QDateTime> createdAt = requiredDate(json, QStringLiteral("createdAt"));
    if (!createdAt)
        return std::unexpected(createdAt.error());

    Result<std::optional<QString>> languageCode = optionalText(json, QStringLiteral("language"));
    if (!languageCode)
        return std::unexpected(languageCode.error());
    std::optional<Language> language;
    if (*languageCode) {
        // An unknown code is an error, not none, so a stored language is not silently lost.
        language = Language::fromCode(**languageCode);
        if (!language)
            return std::unexpected(corruptedKey(QStringLiteral("language"),
                                                QStringLiteral("unknown language code \"%1\"").arg(**languageCode)));
    }

    auto project = std::make_shared<LocalizeProject>(*id, *name, *type, *path, *rootPath,
                                                     std::move(paths), language);
    // Replaces the current time that the constructor put in.
    project->createdAt = *createdAt;
    return project;
}

// Root path, language, creation time and scan results do not count, so projects differing only in
// those are equal. Paths are compared as stored: "/a" and "/a/" differ, although resolvedPath()
// gives the same for both.
bool operator==(const LocalizeProject &a, const LocalizeProject &b)
{
    return a.id == b.id && a.name == b.name && a.path == b.path && a.paths == b.paths
           && a.type == b.type;
}

} // namespace varnolt
