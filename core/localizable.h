#pragma once

#include "core/filetype.h"
#include "core/language.h"
#include "core/localfiledocument.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace varnolt {

/// Format data travelling with files, rows, values and line records (keys: core/extraskeys.h).
using Extras = QVariantMap;

/// Where a group stands. Raw values are stored nowhere but kept stable.
enum class LocalizableStatus : int {
    ready = 0,       ///< rows are built
    unloaded = 1,    ///< rows not built yet (what readers make)
    unlocalized = 2, ///< sorts after the others of its type
    loading = 3,
    translating = 4,
    saving = 5,
};

/// The status with that raw value, or none.
std::optional<LocalizableStatus> localizableStatusFromRawValue(int raw);
/// All cases in raw-value order.
const QList<LocalizableStatus> &allLocalizableStatuses();

class File;
class FileGroup;
class FileValueSet;
class FileLineValue;
class FileTarget;
using FilePtr = std::shared_ptr<File>;
using FileGroupPtr = std::shared_ptr<FileGroup>;
using FileValueSetPtr = std::shared_ptr<FileValueSet>;
using FileLineValuePtr = std::shared_ptr<FileLineValue>;
using FileTargetPtr = std::shared_ptr<FileTarget>;

/// An optional text held in one pointer: a build-setting variable name, which almost no cell or
/// line record has, costs a pointer instead of a whole optional string. Reads like std::optional.
class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    OptionalText(QString text) : m_text(std::make_unique<QString>(std::move(text))) {}
    OptionalText(const std::optional<QString> &text) : OptionalText(text ? OptionalText(*text) : OptionalText()) {}
    OptionalText(std::optional<QString> &&text)
        : OptionalText(text ? OptionalText(std::move(*text)) : OptionalText())
    {
    }
    OptionalText(const OptionalText &other) : m_text(other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr) {}
    OptionalText(OptionalText &&) noexcept = default;
    OptionalText &operator=(const OptionalText &other)
    {
        if (this != &other)
            m_text = other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr;
        return *this;
    }
    OptionalText &operator=(OptionalText &&) noexcept = default;

    bool has_value() const { return bool(m_text); }
    explicit operator bool() const { return has_value(); }
    /// The text; only when there is one.
    const QString &operator*() const { return *m_text; }
    QString &operator*() { return *m_text; }
    const QString *operator->() const { return m_text.get(); }
    QString *operator->() { return m_text.get(); }
    /// The text, or `fallback` when there is none.
    QString value_or(const QString &fallback) const { return m_text ? *m_text : fallback; }
    void reset() { m_text.reset(); }

    std::optional<QString> asOptional() const { return m_text ? std::optional<QString>(*m_text) : std::nullopt; }
    operator std::optional<QString>() const { return asOptional(); }

    friend bool operator==(const OptionalText &a, const OptionalText &b)
    {
        return a.m_text && b.m_text ? *a.m_text == *b.m_text : a.m_text == b.m_text;
    }
    friend bool operator==(const OptionalText &a, const std::optional<QString> &b)
    {
        return a.m_text && b ? *a.m_text == *b : a.has_value() == b.has_value();
    }
    friend bool operator==(const OptionalText &a, const QString &b) { return a.m_text && *a.m_text == b; }

private:
    std::unique_ptr<QString> m_text;
};

/// The line record readers return and writers take.
struct FileLineValueHolder {
    QString key;
    QString value;
    QString comment;
    /// Build-setting variable an Info.plist value refers to.
    OptionalText variableName;
    /// Position of the line in the file it was read from.
    std::optional<int> originalIndex;
    /// Position of the same key in the base file (for the "same as base" write order).
    std::optional<int> baseIndex;
    Extras extras;

    friend bool operator==(const FileLineValueHolder &, const FileLineValueHolder &) = default;
};

/// The line records of one file in row order, as a list shared with an earlier snapshot and the
/// values changed since, by position: a save that changed a few values takes its lines, and
/// hands them to the writer, without copying every record. Immutable once made.
class FileLines {
public:
    FileLines() = default;
    explicit FileLines(QList<FileLineValueHolder> records) : m_records(std::move(records)) {}

    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    /// Record `i` as it was taken: its value may have changed since (value()).
    const FileLineValueHolder &record(qsizetype i) const { return m_records[i]; }
    /// The value of record `i` now.
    const QString &value(qsizetype i) const;
    /// The values changed since the records were taken, by position, in position order.
    const QList<std::pair<qsizetype, QString>> &changedValues() const { return m_changed; }
    /// Whether both were taken from one list of records (which may differ in values).
    bool sharesRecordsWith(const FileLines &other) const
    {
        return m_records.constData() == other.m_records.constData() && size() == other.size();
    }
    /// The records with their values now.
    QList<FileLineValueHolder> toList() const;
    /// The same records with the values in `changed` (position order) set: none when that
    /// would change more values than is worth keeping apart from the records.
    std::optional<FileLines> withValues(const QList<std::pair<qsizetype, QString>> &changed) const;

    friend bool operator==(const FileLines &a, const FileLines &b) { return a.toList() == b.toList(); }

private:
    QList<FileLineValueHolder> m_records;
    QList<std::pair<qsizetype, QString>> m_changed;
};

/// One localization file of one language. Identity is `uuid` alone: the files of one String
/// Catalog share the catalog's identifier and compare equal.
class File {
public:
    File(QString uuid, FileType type, Language language, QString path, QString projectPath,
         Extras extras = {});

    QString uuid;
    FileType type;
    Language language;
    QString path;
    /// The project path the reader recorded with the file.
    QString projectPath;
    Extras extras;

    /// The folders a write of the file may land in: those the reader recorded under
    /// ExtrasKey::projectRoots, else the folder holding the project path.
    QStringList allowedRoots() const;

    friend bool operator==(const File &a, const File &b) { return a.uuid == b.uuid; }
};
size_t qHash(const File &file, size_t seed = 0) noexcept;


/// One cell: a key's value in one language. Identity is `uuid`. Laid out small: a large group
/// holds one per key and language.
class FileLineValue {
public:
    /// A new uuid and the given fields.
    FileLineValue(Language language, QString value, std::optional<QString> variableName = {},
                  std::optional<int> originalIndex = {}, Extras extras = {});

    QUuid uuid;
    QString value;
    OptionalText variableName;
    Extras extras;
    std::optional<int> originalIndex;
    Language language;

    friend bool operator==(const FileLineValue &a, const FileLineValue &b) { return a.uuid == b.uuid; }
};
size_t qHash(const FileLineValue &value, size_t seed = 0) noexcept;

/// The first value of `values` whose language has that code, or null.
FileLineValuePtr valueFor(const QList<FileLineValuePtr> &values, Language language);

/// A copy of every row and value, for work on another thread that later edits must not reach.
/// Extras maps stay shared until one side changes them.
QList<FileValueSetPtr> deepCopy(const QList<FileValueSetPtr> &rows);

/// One row: a key with its values in all languages. Identity is `uuid`.
class FileValueSet {
public:
    /// A new uuid, the key, an empty comment, no values, empty extras.
    explicit FileValueSet(QString key = {});

    QUuid uuid;
    QString key;
    QString comment;
    /// At most one value of each language: the rows' build and setValue() keep it so, and the
    /// walks over a file's lines rely on it.
    QList<FileLineValuePtr> values;
    Extras extras;

    /// Sets the text of the first value of `language`, or appends a new value carrying a copy
    /// of the row's extras.
    void setValue(const QString &text, Language language);
    /// The languages of the values, without repeats, in order of first appearance.
    QList<Language> languages() const;

    friend bool operator==(const FileValueSet &a, const FileValueSet &b) { return a.uuid == b.uuid; }
};
size_t qHash(const FileValueSet &row, size_t seed = 0) noexcept;

/// The document of one file of a loaded group. The file's write lane replaces it after each
/// write while the main thread may read it, hence the lock.
class FileDocumentSlot {
public:
    explicit FileDocumentSlot(LocalFileDocumentPtr document = {}) : m_document(std::move(document)) {}
    LocalFileDocumentPtr document() const
    {
        std::lock_guard lock(m_mutex);
        return m_document;
    }
    void setDocument(LocalFileDocumentPtr document)
    {
        // The old document is released outside the lock.
        std::lock_guard lock(m_mutex);
        m_document.swap(document);
    }
    /// Sets `document` only while the slot still holds `expected`: work made from a document
    /// that a write or a reload replaced since is dropped.
    bool replaceDocument(const LocalFileDocumentPtr &expected, LocalFileDocumentPtr document)
    {
        std::lock_guard lock(m_mutex);
        if (m_document != expected)
            return false;
        m_document.swap(document);
        return true;
    }

    /// The lines the last save of the file took (for a large file, those its load took), for
    /// the next save to take only what changed since (main thread once the rows are stored).
    struct SavedLines {
        Language language;
        bool withBaseIndex = true;
        FileLines lines;
    };
    std::optional<SavedLines> savedLines;

private:
    // A plain lock: the library's atomic shared pointer is not understood by the thread sanitizer.
    mutable std::mutex m_mutex;
    LocalFileDocumentPtr m_document;
};
using FileDocumentSlotPtr = std::shared_ptr<FileDocumentSlot>;

/// One localizable resource across languages: one file per language and the rows built from
/// them. Identity is `uuid` together with `status`.
class FileGroup {
public:
    /// A new uuid and empty rows.
    FileGroup(QString name, QString parentName, QList<FilePtr> files,
              LocalizableStatus status = LocalizableStatus::unloaded, bool isAutoLoaded = false,
              std::optional<QString> localPath = {});

    QUuid uuid;
    QString name;
    /// The folder or group that holds the resource.
    QString parentName;
    QList<FilePtr> files;
    LocalizableStatus status;
    /// The rows, in display order; empty until built.
    QList<FileValueSetPtr> valueSets;
    /// Folder of an Xcode variant group, where a new language's folder goes.
    std::optional<QString> localPath;
    /// True for a group taken from a variant group of an Xcode project file.
    bool isAutoLoaded;
    /// The documents of the group's files by path, made by the read that built the rows (one
    /// per file on disk: the languages of a String Catalog share one); empty while unloaded.
    QHash<QString, FileDocumentSlotPtr> documents;

    /// The slot of `path`'s document, made empty when the file was never read.
    FileDocumentSlotPtr documentSlot(const QString &path);

    /// The first file of `language`, or null.
    FilePtr file(Language language) const;
    /// The languages of the files without repeats, sorted by code, Base first.
    QList<Language> languages() const;
    /// Rows whose first value of `language` is missing or empty (blanks are not empty).
    QList<FileValueSetPtr> untranslatedValueSets(Language language) const;
    /// The group's type by precedence: storyboard, xib, config, xcstrings, json, xml, plist,
    /// intentdefinition; otherwise strings.
    FileType fileType() const;
    /// The line records to write `file`, in row order.
    QList<FileLineValueHolder> lineValueHolders(const File &file) const;
    /// The same; without `withBaseIndex` every `baseIndex` is left absent, for a writer that
    /// does not order by it (finding it reads every value of a row that has no Base value).
    QList<FileLineValueHolder> lineValueHolders(const File &file, bool withBaseIndex) const;
    /// The same lines, taken from `previous` (lines this gave for the file before) when only
    /// values changed since: the rows are compared with its records without copying any.
    FileLines fileLines(const File &file, bool withBaseIndex, const FileLines &previous) const;

    friend bool operator==(const FileGroup &a, const FileGroup &b)
    {
        return a.uuid == b.uuid && a.status == b.status;
    }
    /// By file type text, then not-unlocalized before unlocalized, then name, then parent name.
    friend bool operator<(const FileGroup &a, const FileGroup &b);
    friend bool operator>(const FileGroup &a, const FileGroup &b) { return b < a; }
    friend bool operator<=(const FileGroup &a, const FileGroup &b) { return !(b < a); }
    friend bool operator>=(const FileGroup &a, const FileGroup &b) { return !(a < b); }
};
size_t qHash(const FileGroup &group, size_t seed = 0) noexcept;

/// The line records to write `file` from `rows` (a group's rows, in their order), as
/// FileGroup::lineValueHolders() takes them.
QList<FileLineValueHolder> lineValueHoldersOf(const QList<FileValueSetPtr> &rows, const File &file, bool withBaseIndex);

/// The file groups of one Xcode target.
class FileTarget {
public:
    FileTarget(QString name, QList<FileGroupPtr> groups = {});

    QUuid uuid;
    QString name;
    QList<FileGroupPtr> groups;
};

/// One sort key for rows: `compare` answers in its natural direction (negative: a first,
/// zero: the same, positive: b first); `ascending` false turns it round.
struct RowSortDescriptor {
    std::function<int(const FileValueSet &, const FileValueSet &)> compare;
    bool ascending = true;
};

/// Whether `a` comes before `b` under the descriptors: the first descriptor that tells them
/// apart decides; when none does, neither comes first.
bool rowsInOrder(const FileValueSet &a, const FileValueSet &b,
                 const QList<RowSortDescriptor> &descriptors);
/// The rows sorted by the descriptors; rows that no descriptor tells apart keep their order.
QList<FileValueSetPtr> sorted(QList<FileValueSetPtr> rows,
                              const QList<RowSortDescriptor> &descriptors);

} // namespace varnolt
