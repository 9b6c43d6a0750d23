#include "probesupport.h"

#include "core/localfileio.h"

#include <QHash>
#include <QJsonDocument>
#include <QUuid>

namespace varnolt::probe {

std::expected<LocalizeProjectPtr, QString> projectFromArgs(const ProbeArgs &args)
{
    const auto type = localizeProjectTypeFromRawValue(args.option(QStringLiteral("type")));
    if (!type)
        return std::unexpected(QStringLiteral("--type must be ios, xml or json"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QList<LocalizePath> paths;
    for (const QString &folder : args.positional)
        paths.append(LocalizePath(folder, id));
    std::optional<QString> path;
    if (args.has(QStringLiteral("path")))
        path = args.option(QStringLiteral("path"));
    std::optional<QString> root;
    if (args.has(QStringLiteral("root")))
        root = args.option(QStringLiteral("root"));
    else if (*type == LocalizeProjectType::json && !paths.isEmpty())
        root = paths.first().path; // a JSON project is its resource folders
    std::optional<Language> language;
    if (args.has(QStringLiteral("language")))
        language = Language::fromCode(args.option(QStringLiteral("language")));
    return std::make_shared<LocalizeProject>(id, QStringLiteral("probe"), *type, path, root, paths, language);
}

std::expected<QList<FileGroupPtr>, QString> scanGroups(const LocalizeProject &project)
{
    const auto reader = project.fileReader();
    if (!reader)
        return std::unexpected(QStringLiteral("no reader for this project type"));
    auto groups = reader->fileGroups(project);
    if (!groups)
        return std::unexpected(groups.error()->debugDescription());
    return *groups;
}

std::optional<OpenedProject> openProject(const ProbeArgs &args, QTextStream &err, int &exitCode)
{
    auto project = projectFromArgs(args);
    if (!project) {
        err << project.error() << '\n';
        exitCode = 2;
        return std::nullopt;
    }
    auto groups = scanGroups(**project);
    if (!groups) {
        err << groups.error() << '\n';
        exitCode = 1;
        return std::nullopt;
    }
    return OpenedProject{*project, *groups};
}

void buildRows(FileGroup &group, LocalFileReader &reader)
{
    QList<FileValueSetPtr> rows;
    QHash<QString, FileValueSetPtr> byKey;
    for (const auto &file : group.files) {
        // Files sharing a path (a String Catalog's languages) hand the document on.
        LocalFileRead read = reader.read(*file, group.documentSlot(file->path)->document());
        group.documentSlot(file->path)->setDocument(read.document);
        for (const auto &line : read.lines) {
            auto &row = byKey[line.key];
            if (!row) {
                row = std::make_shared<FileValueSet>(line.key);
                row->comment = line.comment;
                row->extras = line.extras;
                rows.append(row);
            }
            row->values.append(std::make_shared<FileLineValue>(file->language, line.value, line.variableName,
                                                               line.originalIndex, line.extras));
        }
    }
    group.valueSets = rows;
}

void printJson(QTextStream &out, const QJsonObject &object)
{
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
}

} // namespace varnolt::probe
