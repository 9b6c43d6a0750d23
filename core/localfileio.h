#pragma once

#include "core/error.h"
#include "core/language.h"
#include "core/localizable.h"

#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <memory>

namespace varnolt {

class LocalizeProject;
enum class LocalizeProjectType;

/// Reads one kind of project: finds its file groups and reads the lines of one file.
class LocalFileReader {
public:
    virtual ~LocalFileReader() = default;

    /// The project's groups, each unloaded with one File per language found and no rows.
    /// A project of another kind gives the empty list; a project that cannot be scanned fails.
    virtual Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &project) = 0;
    /// The lines of one file; a file that cannot be read gives what could be read.
    virtual QList<FileLineValueHolder> readValues(const File &file) = 0;
};

/// Writes one kind of project: the lines of one file, and a language's files.
class LocalFileWriter {
public:
    virtual ~LocalFileWriter() = default;

    /// Writes `values` into `file`. `extras` carries what a format needs beyond the lines
    /// (a String Catalog's rows under ExtrasKey::valueSets). A failure comes back so the file
    /// can stay marked unsaved.
    virtual std::expected<void, Error> write(const QList<FileLineValueHolder> &values,
                                             const File &file, const Extras &extras) = 0;
    /// Adds `language`'s File entries to the groups; returns the entries made.
    virtual Result<QList<FilePtr>> addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                               const QString &projectPath) = 0;
    /// Removes `language`'s File entries from the groups; returns the entries removed.
    virtual Result<QList<FilePtr>> removeLanguage(Language language,
                                                  const QList<FileGroupPtr> &groups,
                                                  const QString &projectPath) = 0;
};

/// Implemented by the Xcode reader: build-setting values of a project's targets.
class BundleValueReader {
public:
    virtual ~BundleValueReader() = default;

    /// The non-empty values of "INFOPLIST_KEY_CFBundleDisplayName" (`displayName` true) or
    /// "PRODUCT_BUNDLE_IDENTIFIER" over the targets of the Xcode project at `projectPath`;
    /// empty when the project cannot be opened.
    virtual QSet<QString> bundleValues(bool displayName, const QString &projectPath) = 0;
};

/// Makes the reader and writer of a project kind.
class FileIOFactory {
public:
    virtual ~FileIOFactory() = default;

    virtual std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) = 0;
    virtual std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType type) = 0;
};

/// Installs the factory projects use to make their readers and writers (the program does this
/// at start; tests install fakes). Null uninstalls it.
void installFileIOFactory(std::shared_ptr<FileIOFactory> factory);
/// The installed factory, or null: a project then has no reader and no writer.
std::shared_ptr<FileIOFactory> fileIOFactory();

} // namespace varnolt
