// Whole projects through the editor, as a user edits them: every group of every fixture project
// and of every corpus project is opened; a cell typed over and back writes every file as it was;
// one edit per file changes that entry's lines only and reads back as exactly that change; the
// edit's undo gives the original bytes; removing a row removes its lines only (an interface file
// keeps its texts: they belong to its objects), and its undo gives the original bytes. The corpus
// projects need VARNOLT_CORPUS and are skipped without it.

#include "editor/localizeviewmodel.h"

#include "core/extraskeys.h"
#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "formats/catalog/xcodefileextra.h"
#include "formats/fileiofactory.h"
#include "formats/xml/xmlextraskeys.h"
#include "support/corpus.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDirIterator>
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

QList<ProjectCase> fixtureProjects()
{
    const QString f = fixtures();
    return {
        {u"Shop"_qs, f + u"/editor/Shop"_qs, LocalizeProjectType::ios, u"Shop.xcodeproj"_qs, {}},
        {u"Named"_qs, f + u"/xcode/Named"_qs, LocalizeProjectType::ios, u"Named.xcodeproj"_qs, {}},
        {u"Settings"_qs, f + u"/xcode/Settings"_qs, LocalizeProjectType::ios, u"Settings.xcodeproj"_qs, {}},
        {u"Tiny"_qs, f + u"/xcode/Tiny"_qs, LocalizeProjectType::ios, u"Tiny.xcodeproj"_qs, {}},
        {u"AsRead"_qs, f + u"/xcode/AsRead"_qs, LocalizeProjectType::ios, u"AsRead.xcodeproj"_qs, {}},
        {u"android project"_qs, f + u"/android/project"_qs, LocalizeProjectType::xml, {}, {}},
        {u"android languages"_qs, f + u"/android/languages"_qs, LocalizeProjectType::xml, {}, {}},
        {u"android round trip"_qs, f + u"/android/roundtrip"_qs, LocalizeProjectType::xml, {}, {}},
        {u"android comment heads"_qs, f + u"/android/commentheads"_qs, LocalizeProjectType::xml, {}, {}},
        {u"android shared line"_qs, f + u"/android/sharedline"_qs, LocalizeProjectType::xml, {}, {}},
        {u"android doctype"_qs, f + u"/android/doctype"_qs, LocalizeProjectType::xml, {}, {}},
        {u"json Locales"_qs, f + u"/json/Locales"_qs, LocalizeProjectType::json, {}, {u"."_qs}},
        {u"json round trip"_qs, f + u"/json/roundtrip"_qs, LocalizeProjectType::json, {}, {u"."_qs}},
        {u"json byte order marks"_qs, f + u"/json/byteordermarks"_qs, LocalizeProjectType::json, {}, {u"."_qs}},
        {u"json dotted added"_qs, f + u"/json/dottedadded"_qs, LocalizeProjectType::json, {}, {u"."_qs}},
    };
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
        auto db = openAppDatabase(m_home.filePath(QStringLiteral("db/varnolt.sqlite")));
        EXPECT_TRUE(db.has_value());
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = std::make_shared<DatabaseProjectStore>(*db);
        deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
        deps.fileIO = m_io;
        deps.ui = std::make_shared<RecordingUiKitServices>();
        deps.analytics = std::make_shared<RecordingAnalytics>();
        deps.saveDelayMs = 10;
        m_vm = std::make_unique<LocalizeViewModel>(std::move(deps));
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
    }

private:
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
        const bool flushed = m_vm->flushPendingSaves();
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

    void walk(const FileGroupPtr &group)
    {
        m_vm->setSelectGroup(group);
        ASSERT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !m_vm->isLoadingValueSets.value(); },
                             60000));
        const QHash<QString, QByteArray> before = bytesOf(*group);

        // A row per language, and what each file read.
        QList<std::pair<Language, FileValueSetPtr>> picks;
        QHash<QString, QList<Seen>> read;
        // By path and language: the languages of a String Catalog share one file.
        auto readKey = [](const File &file) { return file.path + u'|' + file.language.code(); };
        for (const FilePtr &file : group->files) {
            if (!before.value(file->path).isEmpty())
                read.insert(readKey(*file), reread(*file));
        }
        for (const Language &language : group->languages()) {
            for (const FileValueSetPtr &row : group->valueSets) {
                if (editable(group, *row, language)) {
                    picks.append({language, row});
                    break;
                }
            }
        }
        if (picks.isEmpty())
            return;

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
        for (qsizetype i = 0; i < picks.size(); ++i) {
            const auto &[language, row] = picks[i];
            const FilePtr file = group->file(language);
            if (!file)
                continue;
            const QByteArray after = readFileBytes(file->path);
            if (!catalog && !isBinary(after)) {
                const auto [removed, added] = changedBlock(before.value(file->path), after);
                EXPECT_LE(removed, olds[i].count(u'\n') + 1) << file->path.toStdString();
                EXPECT_LE(added, 1) << file->path.toStdString();
                QList<Seen> expected = read.value(readKey(*file));
                for (Seen &line : expected) {
                    if (line.key == row->key)
                        line.value = QStringLiteral("Edited ") + language.code();
                }
                const QList<Seen> now = reread(*file);
                EXPECT_EQ(now, expected) << file->path.toStdString() << "\n" << describe(now).toStdString();
            }
        }

        // Its undo: the bytes as read.
        for (qsizetype i = 0; i < picks.size(); ++i)
            ASSERT_TRUE(m_vm->setValue(olds[i], picks[i].second, picks[i].first.code(), group).isApplied());
        ASSERT_TRUE(flush());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(readFileBytes(it.key()), it.value()) << "edit and undo of " << it.key().toStdString();

        // A value typed into an empty cell, and its undo: the entry is as read (absent again).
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
                ASSERT_TRUE(m_vm->setValue(QString(), *empty, language.code(), group).isApplied());
                ASSERT_TRUE(flush());
                for (auto it = before.cbegin(); it != before.cend(); ++it)
                    EXPECT_EQ(readFileBytes(it.key()).toStdString(), it.value().toStdString())
                        << "a value typed into " << (*empty)->key.toStdString() << " in " << language.code().toStdString()
                        << " and taken back, in " << it.key().toStdString();
                break;
            }
        }

        // A row removed: its lines go, nothing else. The row with a comment is the harder one.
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
