// Whole projects through the editor, as a user edits them: every group of every fixture project
// and of every corpus project is opened, and one whose files hold entries must give rows; a cell
// typed over and back writes every file as it was; one edit per file changes that entry's lines
// only and reads back as exactly that change; the edit's undo gives the original bytes; a value
// typed into an empty cell reads back, and taken back leaves the bytes as read; removing a row
// removes its lines only (an interface file keeps its texts: they belong to its objects), and its
// undo gives the original bytes. Every file of the project, project file and files of no group
// included, is its bytes as read at the end, and nothing else is left in its folders. The corpus
// projects need VARNOLT_CORPUS and are skipped without it.

#include "editor/localizeviewmodel.h"

#include "core/extraskeys.h"
#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "formats/catalog/xcodefileextra.h"
#include "formats/fileiofactory.h"
#include "formats/xml/xmlextraskeys.h"
#include "support/corpus.h"
#include "support/editorsetup.h"
#include "support/eventloop.h"
#include "support/fixtureprojects.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;

namespace {

struct ProjectCase {
    QString name;
    /// The project's folder.
    QString source;
    LocalizeProjectType type = LocalizeProjectType::ios;
    /// ios: the project file, relative to the folder.
    QString xcodeproj;
    /// xml, json: the resource folders, relative to the folder ("res" folders are found when empty).
    QStringList folders;
};

QString fixtures()
{
    return QStringLiteral(VARNOLT_FIXTURES);
}

// Every project found below the fixtures: a new fixture project is walked as soon as it is there.
QList<ProjectCase> fixtureProjects()
{
    QList<ProjectCase> projects;
    for (const FoundProject &found : projectsBelow(fixtures())) {
        const LocalizeProjectType type = found.type == u"ios" ? LocalizeProjectType::ios
            : found.type == u"android"                        ? LocalizeProjectType::xml
                                                              : LocalizeProjectType::json;
        projects.append({QDir(fixtures()).relativeFilePath(found.folder), found.folder, type, found.xcodeproj,
                         found.resourceFolders});
    }
    return projects;
}

QList<ProjectCase> corpusProjects()
{
    const QString c = corpusPath();
    return {
        {u"element-x-ios"_qs, c + u"/xcode/element-hq__element-x-ios"_qs, LocalizeProjectType::ios,
         u"ElementX.xcodeproj"_qs, {}},
        {u"IceCubesApp"_qs, c + u"/xcode/Dimillian__IceCubesApp"_qs, LocalizeProjectType::ios,
         u"IceCubesApp.xcodeproj"_qs, {}},
        {u"thunderbird"_qs, c + u"/android/thunderbird__thunderbird-android"_qs, LocalizeProjectType::xml, {}, {}},
        {u"plane"_qs, c + u"/json/makeplane__plane"_qs, LocalizeProjectType::json, {},
         {u"packages/i18n/src/locales"_qs}},
    };
}

QStringList resFolders(const QString &root)
{
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName() == u"res" && QDir(path).exists(QStringLiteral("values")))
            folders.append(path);
    }
    folders.sort();
    return folders;
}

/// One line as a reader gives it.
struct Seen {
    QString key;
    QString value;
    QString comment;
    friend bool operator==(const Seen &, const Seen &) = default;
};

void PrintTo(const Seen &line, std::ostream *out)
{
    *out << (line.key + u'=' + line.value + QStringLiteral(" /*") + line.comment + QStringLiteral("*/")).toStdString();
}

QString describe(const QList<Seen> &lines)
{
    QString out;
    for (const Seen &line : lines)
        out += line.key + u'=' + line.value + QStringLiteral(" /*") + line.comment + QStringLiteral("*/\n");
    return out;
}

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    return bytes.split('\n');
}

/// The lines of `before` and `after` that differ once their common start and end are taken away.
std::pair<qsizetype, qsizetype> changedBlock(const QByteArray &before, const QByteArray &after)
{
    const QList<QByteArray> a = linesOf(before);
    const QList<QByteArray> b = linesOf(after);
    qsizetype start = 0;
    while (start < a.size() && start < b.size() && a[start] == b[start])
        ++start;
    qsizetype end = 0;
    while (end < a.size() - start && end < b.size() - start && a[a.size() - 1 - end] == b[b.size() - 1 - end])
        ++end;
    return {a.size() - start - end, b.size() - start - end};
}

/// What differs between two trees as fileTree() gives them: paths changed, gone and added.
QString treeDifference(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QString out;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend())
            out += QStringLiteral("  gone: ") + it.key() + u'\n';
        else if (*now != *it)
            out += QStringLiteral("  changed: ") + it.key() + u'\n';
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            out += QStringLiteral("  added: ") + it.key() + u'\n';
    }
    return out;
}

/// Whether every line of `after` stands in `before`, in order: only whole lines went.
bool onlyLinesRemoved(const QByteArray &before, const QByteArray &after)
{
    const QList<QByteArray> a = linesOf(before);
    const QList<QByteArray> b = linesOf(after);
    qsizetype i = 0;
    for (const QByteArray &line : b) {
        while (i < a.size() && a[i] != line)
            ++i;
        if (i == a.size())
            return false;
        ++i;
    }
    return true;
}

class ProjectRoundTrip {
public:
    explicit ProjectRoundTrip(const ProjectCase &project) : m_case(project)
    {
        m_root = m_home.filePath(QStringLiteral("project"));
        copyTree(project.source, m_root);
        m_original = fileTree(m_root);
        m_vm = std::make_unique<LocalizeViewModel>(editorDependencies(m_home, m_ui, 10, m_io));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QList<LocalizePath> paths;
        QStringList folders;
        if (project.type == LocalizeProjectType::xml && project.folders.isEmpty())
            folders = resFolders(m_root);
        for (const QString &folder : project.folders)
            folders.append(QDir(m_root).filePath(folder));
        for (const QString &folder : folders)
            paths.append(LocalizePath(QDir::cleanPath(folder), id));
        m_project = std::make_shared<LocalizeProject>(
            id, project.name, project.type,
            project.xcodeproj.isEmpty() ? std::optional<QString>() : std::optional(m_root + u'/' + project.xcodeproj),
            m_root, paths, Language::english());
        m_vm->appendProject(m_project);
        m_reader = m_io->makeFileReader(project.type);
    }

    void run()
    {
        const QList<FileGroupPtr> groups = m_vm->fileGroups(m_vm->selectProj.value());
        EXPECT_FALSE(groups.isEmpty()) << m_case.name.toStdString();
        for (const FileGroupPtr &group : groups) {
            SCOPED_TRACE((m_case.name + QStringLiteral(": ") + group->parentName + u'/' + group->name).toStdString());
            walk(group);
            if (::testing::Test::HasFailure())
                return; // one group's failure is enough to read
        }
        // Every step was taken back: the whole tree is as copied, the project file and the
        // files of no group included, with no temporary file left behind.
        const QString difference = treeDifference(m_original, fileTree(m_root));
        EXPECT_TRUE(difference.isEmpty()) << m_case.name.toStdString() << ": the project's folder differs from its copy\n"
                                          << difference.toStdString();
        std::printf("[ walked   ] %s: %d groups, %d edited, %d with a row removed\n", qPrintable(m_case.name),
                    int(groups.size()), m_edited, m_removed);
        if (!::testing::Test::HasFailure())
            addALanguageWhereAFileIs(groups);
    }

protected:
    QString path(const QString &relative) const { return m_root + u'/' + relative; }

    static bool isInterface(const File &file) { return file.type == FileType::storyboard || file.type == FileType::xib; }
    /// A binary property list has no lines to compare.
    static bool isBinary(const QByteArray &bytes) { return bytes.startsWith("bplist"); }

    QList<Seen> reread(const File &file) const
    {
        // An interface file's comments are made from its objects, the text included.
        const bool interface = file.type == FileType::storyboard || file.type == FileType::xib;
        QList<Seen> lines;
        for (const FileLineValueHolder &line : m_reader->read(file, nullptr).lines)
            lines.append({line.key, line.value, interface ? QString() : line.comment});
        return lines;
    }

    bool flush()
    {
        const bool flushed = m_vm->flushPendingSavesBlocking();
        EXPECT_TRUE(flushed);
        return flushed;
    }

    /// The files of the group on disk now, by path.
    QHash<QString, QByteArray> bytesOf(const FileGroup &group) const
    {
        QHash<QString, QByteArray> bytes;
        for (const FilePtr &file : group.files)
            bytes.insert(file->path, readFileBytes(file->path));
        return bytes;
    }

    bool editable(const FileGroupPtr &group, const FileValueSet &row, Language language) const
    {
        const FileLineValuePtr value = valueFor(row.values, language);
        if (!value || value->value.isEmpty() || m_vm->readOnlyCell(group, row, language.code()))
            return false;
        // An Info.plist value naming a build setting is written into that setting, not the file.
        if (value->variableName || value->value.contains(u"$("))
            return false;
        // Text typed into a number or Boolean member is refused: the walk types text.
        const QString kind = value->extras.value(ExtrasKey::JSONStringNodeName).toString();
        return kind.isEmpty() || kind == u"string";
    }

    using Picks = QList<std::pair<Language, FileValueSetPtr>>;
    using ReadLines = QHash<QString, QList<Seen>>;

    /// By path and language: the languages of a String Catalog share one file.
    static QString readKey(const File &file) { return file.path + u'|' + file.language.code(); }

    /// The lines `file` re-reads as are `expected`.
    void expectReads(const File &file, const QList<Seen> &expected, const std::string &what) const
    {
        const QList<Seen> now = reread(file);
        EXPECT_EQ(now, expected) << what << " in " << file.path.toStdString() << " (" << file.language.code().toStdString()
                                 << "), which reads:\n"
                                 << describe(now).toStdString();
    }

    /// `lines` with the value of every line of `key` set to `value`.
    static QList<Seen> withValue(QList<Seen> lines, const QString &key, const QString &value)
    {
        for (Seen &line : lines) {
            if (line.key == key)
                line.value = value;
        }
        return lines;
    }

    void walk(const FileGroupPtr &group)
    {
        const qsizetype errorsBefore = m_ui->shownErrors().size();
        m_vm->setSelectGroup(group);
        // A load that fails leaves the group unloaded and says why.
        ASSERT_TRUE(runUntil(
            [&] {
                return !m_vm->isLoadingValueSets.value()
                       && (group->status == LocalizableStatus::ready || m_ui->shownErrors().size() > errorsBefore);
            },
            60000))
            << "the group neither loads nor fails";
        if (group->status != LocalizableStatus::ready) {
            QString errors;
            for (const Error &error : m_ui->shownErrors().mid(errorsBefore))
                errors += error->message() + u'\n';
            FAIL() << "the group did not load:\n" << errors.toStdString();
        }
        const QHash<QString, QByteArray> before = bytesOf(*group);

        // A row per language, and what each file read.
        Picks picks;
        ReadLines read;
        qsizetype entries = 0;
        for (const FilePtr &file : group->files) {
            if (!before.value(file->path).isEmpty()) {
                read.insert(readKey(*file), reread(*file));
                entries += read.value(readKey(*file)).size();
            }
        }
        // Nothing to edit is not nothing to check: rows missing from a group would go unseen.
        ASSERT_TRUE(entries == 0 || !group->valueSets.isEmpty())
            << "the group's files hold " << entries << " entries, and the group gave no rows";
        for (const Language &language : group->languages()) {
            for (const FileValueSetPtr &row : group->valueSets) {
                if (editable(group, *row, language)) {
                    picks.append({language, row});
                    break;
                }
            }
        }
        if (!picks.isEmpty())
            editAndTakeBack(group, picks, before, read);
        if (::testing::Test::HasFailure())
            return;
        typeIntoAnEmptyCellAndTakeBack(group, before, read);
        if (::testing::Test::HasFailure())
            return;
        removeARowAndPutItBack(group, before, read);
    }

    void editAndTakeBack(const FileGroupPtr &group, const Picks &picks, const QHash<QString, QByteArray> &before,
                         const ReadLines &read)
    {
        // Typed over and back before the save: every file is written as it was.
        for (const auto &[language, row] : picks) {
            const QString old = valueFor(row->values, language)->value;
            ASSERT_TRUE(m_vm->setValue(u"typed"_qs, row, language.code(), group).isApplied());
            ASSERT_TRUE(m_vm->setValue(old, row, language.code(), group).isApplied());
        }
        ASSERT_TRUE(flush());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(readFileBytes(it.key()), it.value()) << "unedited rewrite of " << it.key().toStdString();

        // One edit per file.
        QStringList olds;
        for (const auto &[language, row] : picks) {
            olds.append(valueFor(row->values, language)->value);
            ASSERT_TRUE(m_vm->setValue(QStringLiteral("Edited ") + language.code(), row, language.code(), group).isApplied());
        }
        ASSERT_TRUE(flush());
        const bool catalog = group->fileType() == FileType::xcstrings;
        // The edits reached the files before they are taken back, whatever the format: a
        // take-back that finds the bytes as read proves nothing when the edit was never written.
        for (qsizetype i = 0; i < picks.size(); ++i) {
            const auto &[language, row] = picks[i];
            const FilePtr file = group->file(language);
            ASSERT_TRUE(file) << "no file of " << language.code().toStdString() << " for an edited cell";
            const QByteArray after = readFileBytes(file->path);
            if (!catalog && !isBinary(after)) {
                const auto [removed, added] = changedBlock(before.value(file->path), after);
                EXPECT_LE(removed, olds[i].count(u'\n') + 1) << file->path.toStdString();
                EXPECT_LE(added, 1) << file->path.toStdString();
            }
            expectReads(*file, withValue(read.value(readKey(*file)), row->key, QStringLiteral("Edited ") + language.code()),
                        "editing " + row->key.toStdString());
        }
        m_edited += 1;

        // Its undo: the bytes as read.
        for (qsizetype i = 0; i < picks.size(); ++i)
            ASSERT_TRUE(m_vm->setValue(olds[i], picks[i].second, picks[i].first.code(), group).isApplied());
        ASSERT_TRUE(flush());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(readFileBytes(it.key()), it.value()) << "edit and undo of " << it.key().toStdString();

    }

    // A value typed into an empty cell, and its undo: the entry is as read (absent again).
    void typeIntoAnEmptyCellAndTakeBack(const FileGroupPtr &group, const QHash<QString, QByteArray> &before,
                                        const ReadLines &read)
    {
        {
            for (const Language &language : group->languages()) {
                const auto empty = std::find_if(group->valueSets.cbegin(), group->valueSets.cend(), [&](const FileValueSetPtr &row) {
                    // A new value takes the row's kind: text is typed into string members only.
                    const QString kind = row->extras.value(ExtrasKey::JSONStringNodeName).toString();
                    return !row->key.isEmpty() && cellText(*row, language).isEmpty() && !xcodeExtra(*row)
                        && (kind.isEmpty() || kind == u"string") && !m_vm->readOnlyCell(group, *row, language.code());
                });
                if (empty == group->valueSets.cend())
                    continue;
                ASSERT_TRUE(m_vm->setValue(u"typed"_qs, *empty, language.code(), group).isApplied());
                ASSERT_TRUE(flush());
                if (const FilePtr file = group->file(language); file && read.contains(readKey(*file))) {
                    const QList<Seen> now = reread(*file);
                    const bool written = std::any_of(now.cbegin(), now.cend(), [&](const Seen &line) {
                        return line.key == (*empty)->key && line.value == u"typed";
                    });
                    EXPECT_TRUE(written) << "a value typed into " << (*empty)->key.toStdString() << " in "
                                         << language.code().toStdString() << " is not in " << file->path.toStdString()
                                         << ", which reads:\n"
                                         << describe(now).toStdString();
                }
                ASSERT_TRUE(m_vm->setValue(QString(), *empty, language.code(), group).isApplied());
                ASSERT_TRUE(flush());
                for (auto it = before.cbegin(); it != before.cend(); ++it)
                    EXPECT_EQ(readFileBytes(it.key()).toStdString(), it.value().toStdString())
                        << "a value typed into " << (*empty)->key.toStdString() << " in " << language.code().toStdString()
                        << " and taken back, in " << it.key().toStdString();
                break;
            }
        }

    }

    // A row removed: its lines go, nothing else. The row with a comment is the harder one.
    void removeARowAndPutItBack(const FileGroupPtr &group, const QHash<QString, QByteArray> &before, const ReadLines &read)
    {
        const bool catalog = group->fileType() == FileType::xcstrings;
        FileValueSetPtr removed;
        for (const FileValueSetPtr &row : group->valueSets) {
            const bool arrayItem = row->extras.value(XMLExtrasKey::XMLStringNodeName).toString() != u"string"
                && row->extras.contains(XMLExtrasKey::XMLStringNodeName);
            bool writable = true;
            for (const FileLineValuePtr &value : row->values)
                writable = writable && !m_vm->readOnlyCell(group, *row, value->language.code());
            if (arrayItem || !writable || row->key.isEmpty() || xcodeExtra(*row))
                continue;
            if (!removed || (removed->comment.isEmpty() && !row->comment.isEmpty()))
                removed = row;
        }
        if (!removed)
            return;
        const QString key = removed->key;
        ASSERT_TRUE(m_vm->removeValueSets({removed}).isApplied());
        ASSERT_TRUE(flush());
        const bool byLines = !catalog && group->fileType() != FileType::json;
        for (const FilePtr &file : group->files) {
            if (!read.contains(readKey(*file)))
                continue;
            QList<Seen> expected = read.value(readKey(*file));
            const QByteArray was = before.value(file->path);
            const QByteArray after = readFileBytes(file->path);
            // The texts of an interface file belong to its objects: the file keeps them, and
            // the row's other languages go.
            if (isInterface(*file)) {
                EXPECT_EQ(after.toStdString(), was.toStdString()) << "removing " << key.toStdString();
                EXPECT_EQ(reread(*file), expected) << file->path.toStdString();
                continue;
            }
            const auto gone = std::find_if(expected.cbegin(), expected.cend(), [&](const Seen &l) { return l.key == key; });
            // The entry's lines (a property list's key has one of its own) and those of the
            // comment it was read with; nothing else.
            const qsizetype entryLines = gone == expected.cend()
                ? 0
                : gone->value.count(u'\n') + 1 + (file->type == FileType::plist ? 1 : 0)
                    + (gone->comment.isEmpty() ? 0 : gone->comment.count(u'\n') + 1);
            const bool fileByLines = byLines && !isBinary(was);
            if (fileByLines) {
                EXPECT_TRUE(onlyLinesRemoved(was, after)) << file->path.toStdString() << "\n" << after.toStdString();
                EXPECT_LE(linesOf(was).size() - linesOf(after).size(), entryLines) << file->path.toStdString();
            }
            expected.removeIf([&](const Seen &line) { return line.key == key; });
            // A comment further up may head the row after the removed one now.
            QList<Seen> now = reread(*file);
            if (fileByLines && now.size() == expected.size()) {
                for (qsizetype i = 0; i < now.size(); ++i)
                    now[i].comment = expected[i].comment; // the bytes were checked above
            }
            EXPECT_EQ(now, expected) << "removing " << key.toStdString() << " from " << file->path.toStdString()
                                     << "\n" << describe(now).toStdString();
        }

        // The removal undone: the row is back, and every file as read.
        ASSERT_TRUE(m_vm->addValueSets({removed}).isApplied());
        ASSERT_TRUE(flush());
        for (const FilePtr &file : group->files)
            EXPECT_EQ(readFileBytes(file->path).toStdString(), before.value(file->path).toStdString())
                << "removing " << key.toStdString() << " and undoing it, in " << file->path.toStdString();
        m_removed += 1;
    }

    /// A file of a language the project lacks, put where adding that language makes its file (a
    /// file the project does not reference, a folder a scan left out): adding the language reads
    /// it, so its column shows the file's values; one edit changes one line of it and nothing
    /// else, and taking the edit back gives its bytes again.
    void addALanguageWhereAFileIs(const QList<FileGroupPtr> &groups)
    {
        std::optional<Language> added;
        for (const QString &code : {u"is"_qs, u"cy"_qs, u"eu"_qs}) {
            const std::optional<Language> language = Language::fromCode(code);
            if (language && std::none_of(groups.cbegin(), groups.cend(), [&](const FileGroupPtr &g) {
                    return g->languages().contains(*language);
                })) {
                added = language;
                break;
            }
        }
        // A group of plain files, and one of them in a language folder to copy.
        FileGroupPtr group;
        FilePtr model;
        QString folder;
        for (const FileGroupPtr &g : groups) {
            for (const FilePtr &file : g->files) {
                const bool sameType = std::all_of(g->files.cbegin(), g->files.cend(),
                                                  [&](const FilePtr &f) { return f->type == file->type; });
                const QString name = QFileInfo(QFileInfo(file->path).path()).fileName();
                // A file that gives rows to edit (each group was read by the walk).
                const bool rows = std::any_of(g->valueSets.cbegin(), g->valueSets.cend(), [&](const FileValueSetPtr &row) {
                    return editable(g, *row, file->language);
                });
                if (!added || !sameType || !rows)
                    continue;
                if (file->type == FileType::strings && name.endsWith(u".lproj") && name != u"Base.lproj")
                    folder = added->code() + u".lproj"_qs;
                else if (file->type == FileType::xml && name.startsWith(u"values"))
                    folder = u"values-"_qs + added->androidCode();
                else if (file->type == FileType::json)
                    folder = added->code();
                else
                    continue;
                group = g;
                model = file;
                break;
            }
            if (group)
                break;
        }
        if (!group) {
            std::printf("[ no add   ] %s: no group of plain files in language folders\n", qPrintable(m_case.name));
            return;
        }
        SCOPED_TRACE((m_case.name + QStringLiteral(": adding ") + added->code() + QStringLiteral(" to ")
                      + group->parentName + u'/' + group->name).toStdString());
        const QString path = QFileInfo(QFileInfo(model->path).path()).path() + u'/' + folder + u'/'
            + QFileInfo(model->path).fileName();
        const QByteArray bytes = readFileBytes(model->path);
        ASSERT_TRUE(writeFileBytes(path, bytes));

        m_vm->setSelectGroup(group);
        ASSERT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !m_vm->isLoadingValueSets.value(); },
                             60000));
        std::optional<std::expected<void, Error>> result;
        m_vm->addLanguage(*added, [&](const std::expected<void, Error> &r) { result = r; });
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 60000));
        ASSERT_TRUE(*result) << (*result).error()->message().toStdString();
        const QMap<QString, QByteArray> before = fileTree(m_root);
        const FilePtr file = group->file(*added);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->path, path) << "the language's file is the one that was there";
        EXPECT_EQ(readFileBytes(path), bytes) << "kept as it was";

        // The column holds the file's values: those of the file it is a copy of.
        FileValueSetPtr pick;
        for (const FileValueSetPtr &row : std::as_const(group->valueSets)) {
            EXPECT_EQ(cellText(*row, *added), cellText(*row, model->language)) << row->key.toStdString();
            if (!pick && editable(group, *row, *added))
                pick = row;
        }
        ASSERT_TRUE(pick) << "no cell of the new column to edit";
        const QString old = cellText(*pick, *added);
        ASSERT_TRUE(m_vm->setValue(u"Edited"_qs, pick, added->code(), group).isApplied());
        ASSERT_TRUE(flush());
        const QByteArray after = readFileBytes(path);
        const auto [removed, addedLines] = changedBlock(bytes, after);
        EXPECT_NE(after, bytes) << "the edit reached the file";
        EXPECT_LE(removed, old.count(u'\n') + 1) << after.toStdString();
        EXPECT_LE(addedLines, 1) << after.toStdString();
        QMap<QString, QByteArray> expected = before;
        expected.insert(QDir(m_root).relativeFilePath(path), after);
        EXPECT_TRUE(treeDifference(expected, fileTree(m_root)).isEmpty()) << treeDifference(expected, fileTree(m_root)).toStdString();

        ASSERT_TRUE(m_vm->setValue(old, pick, added->code(), group).isApplied());
        ASSERT_TRUE(flush());
        EXPECT_EQ(readFileBytes(path).toStdString(), bytes.toStdString()) << "the edit taken back";
        EXPECT_TRUE(treeDifference(before, fileTree(m_root)).isEmpty()) << treeDifference(before, fileTree(m_root)).toStdString();
    }

    static QString cellText(const FileValueSet &row, Language language)
    {
        const FileLineValuePtr value = valueFor(row.values, language);
        return value ? value->value : QString();
    }

    static bool xcodeExtra(const FileValueSet &row)
    {
        // Rows of a catalog's plural and device forms share their entry: removing one is not
        // removing an entry.
        const auto it = row.extras.constFind(ExtrasKey::XcodeExtras);
        return it != row.extras.cend() && it->canConvert<XcodeFileExtra>() && it->value<XcodeFileExtra>().hasVariation();
    }

    ProjectCase m_case;
    TempHome m_home;
    QString m_root;
    QMap<QString, QByteArray> m_original;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    int m_edited = 0;
    int m_removed = 0;
    std::shared_ptr<FormatsFileIOFactory> m_io = std::make_shared<FormatsFileIOFactory>();
    std::unique_ptr<LocalizeViewModel> m_vm;
    LocalizeProjectPtr m_project;
    std::shared_ptr<LocalFileReader> m_reader;
};

} // namespace

TEST(ProjectRoundTrip, FixtureProjects)
{
    for (const ProjectCase &project : fixtureProjects()) {
        ProjectRoundTrip(project).run();
        if (HasFailure())
            return;
    }
}

TEST(ProjectRoundTrip, CorpusProjects)
{
    if (corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    for (const ProjectCase &project : corpusProjects()) {
        ProjectRoundTrip(project).run();
        if (HasFailure())
            return;
    }
}

namespace {

// Rows removed and put back, each step saved, in every String Catalog and .strings group: every
// file as read after each put-back. The rows taken are the first and the last, and in a catalog
// those whose entries hold what no row shows (a "shouldTranslate", an "isCommentAutoGenerated",
// an extraction state other than "manual"), one of them also edited before its removal and the
// edit undone after its put-back. In a .strings group a new row is added, removed, put back and
// taken back, each step saved.
class RemovedAndPutBack : public ProjectRoundTrip {
public:
    using ProjectRoundTrip::ProjectRoundTrip;

    void run()
    {
        int walked = 0;
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            if (group->fileType() != FileType::strings && group->fileType() != FileType::xcstrings)
                continue;
            SCOPED_TRACE((m_case.name + QStringLiteral(": ") + group->parentName + u'/' + group->name).toStdString());
            walkGroup(group);
            if (::testing::Test::HasFailure())
                return;
            ++walked;
        }
        std::printf("[ walked   ] %s: %d groups, %d rows removed and put back\n", qPrintable(m_case.name), walked,
                    m_putBack);
    }

private:
    void walkGroup(const FileGroupPtr &group)
    {
        const qsizetype errorsBefore = m_ui->shownErrors().size();
        m_vm->setSelectGroup(group);
        ASSERT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value() && group->status == LocalizableStatus::ready; },
                             60000))
            << "the group did not load";
        const QHash<QString, QByteArray> before = bytesOf(*group);
        auto expectAsRead = [&](const std::string &what) {
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                EXPECT_EQ(readFileBytes(it.key()).toStdString(), it.value().toStdString())
                    << what << ", in " << it.key().toStdString();
        };
        auto save = [&] {
            const bool saved = flush() && m_ui->shownErrors().size() == errorsBefore;
            EXPECT_TRUE(saved) << "a save failed";
            return saved;
        };
        const bool catalog = group->fileType() == FileType::xcstrings;
        const QList<FileValueSetPtr> rows = group->valueSets;
        QList<FileValueSetPtr> picks;
        auto pick = [&](const FileValueSetPtr &row) {
            bool writable = !row->key.isEmpty();
            for (const FileLineValuePtr &value : row->values)
                writable = writable && !m_vm->readOnlyCell(group, *row, value->language.code());
            if (writable && !picks.contains(row))
                picks.append(row);
        };
        if (!rows.isEmpty()) {
            pick(rows.first());
            pick(rows.last());
        }
        if (catalog) {
            const QSet<QString> entries = entriesHoldingMore(group->files.value(0)->path);
            for (const FileValueSetPtr &row : rows) {
                if (picks.size() >= 8)
                    break;
                if (entries.contains(entryKey(*row)))
                    pick(row);
            }
        }
        for (const FileValueSetPtr &row : picks) {
            const std::string key = row->key.toStdString();
            // An entry edited first: its edit undone after the put-back.
            const FileLineValuePtr edited = catalog && row == picks.last() ? firstValue(group, *row) : nullptr;
            const QString old = edited ? edited->value : QString();
            if (edited) {
                ASSERT_TRUE(m_vm->setValue(QStringLiteral("Edited"), row, edited->language.code(), group).isApplied());
                ASSERT_TRUE(save());
            }
            ASSERT_TRUE(m_vm->removeValueSets({row}).isApplied());
            ASSERT_TRUE(save());
            ASSERT_TRUE(m_vm->addValueSets({row}).isApplied());
            ASSERT_TRUE(save());
            if (edited) {
                ASSERT_TRUE(m_vm->setValue(old, row, edited->language.code(), group).isApplied());
                ASSERT_TRUE(save());
            }
            expectAsRead("removing " + key + (edited ? " after an edit" : "") + " and putting it back");
            if (::testing::Test::HasFailure())
                return;
            ++m_putBack;
        }
        if (catalog)
            return;
        // A new row in every language, added, removed, put back and taken back.
        auto added = std::make_shared<FileValueSet>(QStringLiteral("zz.round.trip"));
        for (const Language &language : group->languages())
            added->setValue(QStringLiteral("Added ") + language.code(), language);
        // Added and removed, then put back and taken back: the same calls.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(m_vm->addValueSets({added}).isApplied());
            ASSERT_TRUE(save());
            ASSERT_TRUE(m_vm->removeValueSets({added}).isApplied());
            ASSERT_TRUE(save());
        }
        expectAsRead("adding a row, removing it, putting it back and taking it back");
    }

    // The first value of `row` that can be edited.
    FileLineValuePtr firstValue(const FileGroupPtr &group, const FileValueSet &row) const
    {
        for (const FileLineValuePtr &value : row.values) {
            if (!value->value.isEmpty() && !m_vm->readOnlyCell(group, row, value->language.code()))
                return value;
        }
        return nullptr;
    }

    static QString entryKey(const FileValueSet &row)
    {
        const auto it = row.extras.constFind(ExtrasKey::XcodeExtras);
        if (it == row.extras.cend() || !it->canConvert<XcodeFileExtra>())
            return row.key;
        return it->value<XcodeFileExtra>().keys.value(0, row.key);
    }

    // The entries of a catalog that hold what no row shows.
    static QSet<QString> entriesHoldingMore(const QString &path)
    {
        QSet<QString> keys;
        const QJsonObject strings = QJsonDocument::fromJson(readFileBytes(path)).object().value(u"strings").toObject();
        for (auto it = strings.constBegin(); it != strings.constEnd(); ++it) {
            const QJsonObject entry = it->toObject();
            if (entry.contains(u"shouldTranslate") || entry.contains(u"isCommentAutoGenerated")
                || entry.value(u"extractionState").toString(u"manual"_qs) != u"manual")
                keys.insert(it.key());
        }
        return keys;
    }

    int m_putBack = 0;
};

} // namespace

TEST(ProjectRoundTrip, RowsRemovedAndPutBackInFixtureProjects)
{
    for (const ProjectCase &project : fixtureProjects()) {
        if (project.type != LocalizeProjectType::ios)
            continue;
        RemovedAndPutBack(project).run();
        if (HasFailure())
            return;
    }
}

TEST(ProjectRoundTrip, RowsRemovedAndPutBackInCorpusProjects)
{
    if (corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    for (const ProjectCase &project : corpusProjects()) {
        if (project.type != LocalizeProjectType::ios)
            continue;
        RemovedAndPutBack(project).run();
        if (HasFailure())
            return;
    }
}
