// Saves against a disk that other programs change while a file is open: entries changed there
// while they were edited here, changes made at the moment before the replace, and files
// deleted while their edits wait. Nothing is lost without the user choosing it.

#include "editor/localizeviewmodel.h"

#include "core/storage/database.h"
#include "editor/addkey.h"
#include "editor/databaseprojectstore.h"
#include "editortestsupport.h"
#include "formats/catalog/stringcatalogreader.h"
#include "formats/fileiofactory.h"
#include "platform/fs/files.h"
#include "support/editorsetup.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// One project of a kind, with the German file that the tests change and the two entries they
// look at: one edited in the table, one left alone.
struct Kind {
    const char *name;
    LocalizeProjectType type;
    const char *fixture;
    const char *resources; // the project's resource folder, relative to its root ("" for Xcode)
    const char *dePath;    // relative to the root
    const char *edited;    // key edited in the table
    const char *editedValue;
    const char *other; // key left alone
    const char *otherValue;
    const char *third; // two more keys edited
    const char *fourth;
    // How the file writes an entry (key, value).
    QByteArray (*entry)(const QString &key, const QString &value);
    // Entries added to the German file before it is opened, to make it a large file, and how.
    int filler = 0;
    QByteArray (*fill)(QByteArray bytes, int count) = nullptr;
};

QByteArray stringsEntry(const QString &key, const QString &value)
{
    return (u'"' + key + QStringLiteral("\" = \"") + value + QStringLiteral("\";")).toUtf8();
}
QByteArray xmlEntry(const QString &key, const QString &value)
{
    return (QStringLiteral("<string name=\"") + key + QStringLiteral("\">") + value + QStringLiteral("</string>")).toUtf8();
}
QByteArray jsonEntry(const QString &key, const QString &value)
{
    return (u'"' + key + QStringLiteral("\": \"") + value + u'"').toUtf8();
}

QByteArray plistEntry(const QString &key, const QString &value)
{
    return (QStringLiteral("<key>") + key + QStringLiteral("</key>\n\t<string>") + value + QStringLiteral("</string>"))
        .toUtf8();
}
QByteArray stringsFiller(QByteArray bytes, int count)
{
    bytes += '\n';
    const QByteArray text(200, 'x');
    for (int k = 0; k < count; ++k)
        bytes += "\"filler_" + QByteArray::number(k) + "\" = \"" + text + "\";\n";
    return bytes;
}
// Objects of 25 members each, after the fixture's own members.
QByteArray jsonFiller(QByteArray bytes, int count)
{
    const QByteArray text(200, 'x');
    QByteArray members;
    for (int k = 0; k < count; ++k) {
        if (k % 25 == 0)
            members += (k > 0 ? "\n  },\n" : ",\n") + QByteArray("  \"screen_") + QByteArray::number(k / 25) + "\": {\n";
        else
            members += ",\n";
        members += "    \"filler_" + QByteArray::number(k) + "\": \"" + text + '"';
    }
    members += "\n  }";
    bytes.insert(bytes.lastIndexOf('"') + 1, members);
    return bytes;
}

// The catalog fixture's values are unique: a value names its entry.
QByteArray catalogEntry(const QString &, const QString &value)
{
    return (QStringLiteral("\"value\" : \"") + value + u'"').toUtf8();
}

const Kind kStrings{"strings", LocalizeProjectType::ios, "editor/Shop", "", "App/de.lproj/Localizable.strings",
                    "checkout", "Zur Kasse", "cart_title", "Warenkorb", "apple", "only_de", stringsEntry};
// Past the size whose saves splice values into the bytes as read.
const Kind kLargeStrings{"large strings", LocalizeProjectType::ios, "editor/Shop", "", "App/de.lproj/Localizable.strings",
                         "checkout", "Zur Kasse", "cart_title", "Warenkorb", "apple", "only_de", stringsEntry, 22'000,
                         stringsFiller};
const Kind kAndroid{"android", LocalizeProjectType::xml, "outside/android", "res", "res/values-de/strings.xml",
                    "hello", "Hallo", "bye", "Tschüss", "title", "cart", xmlEntry};
const Kind kJson{"json", LocalizeProjectType::json, "outside/json", "locales", "locales/de/app.json",
                 "hello", "Hallo", "bye", "Tschüss", "title", "cart", jsonEntry};
const Kind kLargeJson{"large json", LocalizeProjectType::json, "outside/json", "locales", "locales/de/app.json",
                      "hello", "Hallo", "bye", "Tschüss", "title", "cart", jsonEntry, 22'000, jsonFiller};
const Kind kCatalog{"catalog", LocalizeProjectType::ios, "outside/catalog", "", "App/Catalog.xcstrings",
                    "checkout", "Zur Kasse", "cart_title", "Warenkorb", "apple", "only_de", catalogEntry};
const Kind kPlist{"Info.plist", LocalizeProjectType::ios, "outside/plist", "", "App/de.lproj/InfoPlist.plist",
                  "CFBundleDisplayName", "Zur Kasse", "NSCameraUsageDescription", "Warenkorb",
                  "NSMicrophoneUsageDescription", "NSPhotoLibraryUsageDescription", plistEntry};

// Installs a replace hook for one test.
struct ReplaceHook {
    explicit ReplaceHook(std::function<void(const QString &)> hook) { fs::setBeforeReplaceHook(std::move(hook)); }
    ~ReplaceHook() { fs::setBeforeReplaceHook({}); }
};

class DiskChanges : public ::testing::Test {
protected:
    // A long delay: the tests change the disk while the edit waits, then flush.
    // `beforeLoad` changes the project's files once they are in place.
    void openKind(const Kind &kind, const std::function<void()> &beforeLoad = {})
    {
        closeKind();
        m_home = std::make_unique<TempHome>();
        m_ui = std::make_shared<RecordingUiKitServices>();
        m_kind = &kind;
        m_root = copyFixture(QString::fromUtf8(kind.fixture), m_home->path());
        if (kind.filler > 0) {
            ASSERT_TRUE(writeFileBytes(dePath(), kind.fill(readFileBytes(dePath()), kind.filler)));
        }
        if (beforeLoad)
            beforeLoad();
        LocalizeViewModel::Dependencies deps = editorDependencies(*m_home, m_ui, 60000, m_io);
        deps.inspectLoadedRows = m_inspectRows;
        m_vm = std::make_unique<LocalizeViewModel>(std::move(deps));
        if (kind.type == LocalizeProjectType::ios) {
            m_vm->appendProject(std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                                  QStringLiteral("Shop"), kind.type,
                                                                  m_root + QStringLiteral("/Shop.xcodeproj"), m_root,
                                                                  QList<LocalizePath>{}, std::nullopt));
        } else {
            m_vm->appendProject(resourceProject(kind.type, m_root, {m_root + u'/' + QString::fromUtf8(kind.resources)}));
        }
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            for (const FilePtr &file : group->files) {
                if (file->path == dePath())
                    m_group = group;
            }
        }
        ASSERT_TRUE(m_group) << "no group holds " << dePath().toStdString();
        m_vm->setSelectGroup(m_group);
        ASSERT_TRUE(runUntil(
            [&] { return m_group->status == LocalizableStatus::ready && !m_vm->isLoadingValueSets.value(); }, 10000));
        m_fileUuid = m_group->file(Language::german())->uuid;
    }

    // The conflicts the view model announces: file uuid and keys.
    std::shared_ptr<QList<std::pair<QString, QStringList>>> recordConflicts()
    {
        auto seen = std::make_shared<QList<std::pair<QString, QStringList>>>();
        QObject::connect(m_vm.get(), &LocalizeViewModel::saveConflictFound,
                         [seen](const QString &uuid, const QString &, const QStringList &keys) {
                             seen->append({uuid, keys});
                         });
        return seen;
    }
    // Adds or removes a language and waits for the outcome.
    std::expected<void, Error> changeLanguage(bool add, Language language)
    {
        std::optional<std::expected<void, Error>> outcome;
        auto done = [&outcome](const std::expected<void, Error> &result) { outcome = result; };
        if (add)
            m_vm->addLanguage(language, done);
        else
            m_vm->removeLanguage(language, done);
        EXPECT_TRUE(runUntil([&] { return outcome.has_value() && !m_vm->isLoadingValueSets.value(); }, 20000));
        return outcome.value_or(std::unexpected(Error()));
    }
    // Selects the group holding `path` and waits for its rows.
    FileGroupPtr selectGroupOf(const QString &path)
    {
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            for (const FilePtr &file : group->files) {
                if (file->path == path) {
                    m_vm->setSelectGroup(group);
                    EXPECT_TRUE(runUntil(
                        [&] { return group->status == LocalizableStatus::ready && !m_vm->isLoadingValueSets.value(); },
                        10000));
                    return group;
                }
            }
        }
        ADD_FAILURE() << "no group holds " << path.toStdString();
        return nullptr;
    }
    // A second group of the JSON project, "other", in English and German.
    QString addOtherJsonGroup() const
    {
        const QString locales = m_root + QStringLiteral("/locales/");
        EXPECT_TRUE(writeFileBytes(locales + QStringLiteral("en/other.json"), "{\n  \"more\": \"More\"\n}\n"));
        EXPECT_TRUE(writeFileBytes(locales + QStringLiteral("de/other.json"), "{\n  \"more\": \"Mehr\"\n}\n"));
        return locales + QStringLiteral("de/other.json");
    }
    void closeKind()
    {
        m_vm.reset();
        m_group.reset();
        m_home.reset();
    }
    void TearDown() override { closeKind(); }

    QString dePath() const { return m_root + u'/' + QString::fromUtf8(m_kind->dePath); }
    QByteArray file() const { return readFileBytes(dePath()); }
    bool holds(const char *key, const QString &value) const
    {
        return file().contains(m_kind->entry(QString::fromUtf8(key), value));
    }
    // Another program rewrites one entry's value in the German file.
    void changeOutside(const char *key, const QString &from, const QString &to) const
    {
        QByteArray bytes = file();
        const QByteArray before = m_kind->entry(QString::fromUtf8(key), from);
        ASSERT_TRUE(bytes.contains(before)) << bytes.toStdString();
        bytes.replace(before, m_kind->entry(QString::fromUtf8(key), to));
        ASSERT_TRUE(writeFileBytes(dePath(), bytes));
    }
    FileValueSetPtr row(const char *key) const
    {
        for (const FileValueSetPtr &r : m_group->valueSets) {
            if (r->key == QString::fromUtf8(key))
                return r;
        }
        return nullptr;
    }
    QString cell(const char *key, Language language = Language::german()) const
    {
        const FileValueSetPtr r = row(key);
        if (!r)
            return {};
        for (const FileLineValuePtr &value : r->values) {
            if (value->language == language)
                return value->value;
        }
        return {};
    }
    void edit(const char *key, const QString &text)
    {
        ASSERT_TRUE(m_vm->setValue(text, row(key), QStringLiteral("de")).isApplied());
    }
    // Writes what waits and waits for the writes to report back.
    void save()
    {
        m_vm->flushPendingSavesBlocking();
        ASSERT_TRUE(runUntil([&] { return m_vm->hasHeldSaves() || !m_vm->hasPendingSaves(); }, 20000));
    }

    std::unique_ptr<TempHome> m_home;
    // The writers the next openKind saves through, when a test fails or slows them; none: the
    // formats' own.
    std::shared_ptr<RecordingFileIO> m_io;
    // Sees the rows of every load, on the load's thread (set before openKind).
    std::function<void(QList<FileValueSetPtr> &)> m_inspectRows;
    const Kind *m_kind = nullptr;
    QString m_root;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    std::unique_ptr<LocalizeViewModel> m_vm;
    FileGroupPtr m_group;
    QString m_fileUuid;
};

} // namespace

// The user edits an entry; during the wait another program writes a new value for it and for
// another entry. The save writes the other edits, leaves that entry as the file has it, keeps
// the cell's edit marked and holds the file until the user chooses.
TEST_F(DiskChanges, AnEntryChangedOnDiskWhileEditedHereIsAConflictTheUserResolves)
{
    for (const Kind *kind : {&kStrings, &kLargeStrings, &kAndroid, &kJson, &kCatalog, &kPlist}) {
        for (const bool keepMine : {true, false}) {
            SCOPED_TRACE(std::string(kind->name) + (keepMine ? ", keep mine" : ", take the file's"));
            openKind(*kind);
            const auto conflicts = recordConflicts();
            edit(kind->edited, QStringLiteral("Bezahlen"));
            edit(kind->third, QStringLiteral("Dritter"));
            changeOutside(kind->edited, QString::fromUtf8(kind->editedValue), QStringLiteral("Kasse (extern)"));
            changeOutside(kind->other, QString::fromUtf8(kind->otherValue), QStringLiteral("Korb (extern)"));
            save();

            EXPECT_TRUE(holds(kind->edited, QStringLiteral("Kasse (extern)"))) << file().toStdString();
            EXPECT_TRUE(holds(kind->third, QStringLiteral("Dritter"))) << file().toStdString();
            EXPECT_TRUE(holds(kind->other, QStringLiteral("Korb (extern)"))) << file().toStdString();
            ASSERT_EQ(conflicts->size(), 1);
            EXPECT_EQ((*conflicts)[0].first, m_fileUuid);
            EXPECT_EQ((*conflicts)[0].second, QStringList{QString::fromUtf8(kind->edited)});
            EXPECT_EQ(cell(kind->edited), QStringLiteral("Bezahlen"));
            EXPECT_TRUE(m_vm->isConflicted(row(kind->edited)->uuid, Language::german()));
            EXPECT_FALSE(m_vm->isConflicted(row(kind->third)->uuid, Language::german()));
            EXPECT_EQ(cell(kind->other), QStringLiteral("Korb (extern)")) << "the table shows the file's value";
            EXPECT_TRUE(m_vm->dirtyFilesUUids().contains(m_fileUuid));
            EXPECT_TRUE(m_vm->hasPendingSaves());

            // Another edit of the file waits with it: nothing is written before the user chooses.
            edit(kind->fourth, QStringLiteral("Vierter"));
            m_vm->flushPendingSavesBlocking();
            EXPECT_TRUE(holds(kind->edited, QStringLiteral("Kasse (extern)")));
            EXPECT_FALSE(holds(kind->fourth, QStringLiteral("Vierter")));

            m_vm->resolveConflicts(m_fileUuid, keepMine);
            save();
            EXPECT_FALSE(m_vm->hasHeldSaves());
            EXPECT_FALSE(m_vm->hasPendingSaves());
            EXPECT_FALSE(m_vm->isConflicted(row(kind->edited)->uuid, Language::german()));
            const QString chosen = keepMine ? QStringLiteral("Bezahlen") : QStringLiteral("Kasse (extern)");
            EXPECT_EQ(cell(kind->edited), chosen);
            EXPECT_TRUE(holds(kind->edited, chosen)) << file().toStdString();
            EXPECT_TRUE(holds(kind->fourth, QStringLiteral("Vierter")));
            EXPECT_TRUE(holds(kind->other, QStringLiteral("Korb (extern)")));
            closeKind();
        }
    }
}

// Another program changes the file after the save read it and before the save's rename: the
// save plans again over the new bytes, so the change is kept; an entry edited here that the
// change touched too is a conflict.
TEST_F(DiskChanges, AChangeMadeJustBeforeTheReplaceIsPlannedOverAgain)
{
    for (const Kind *kind : {&kStrings, &kLargeStrings, &kAndroid, &kJson, &kCatalog, &kPlist}) {
        SCOPED_TRACE(kind->name);
        openKind(*kind);
        edit(kind->edited, QStringLiteral("Neu"));
        std::atomic<int> changes = 0;
        {
            ReplaceHook hook([&](const QString &target) {
                if (!target.endsWith(QString::fromUtf8(kind->dePath)) || changes++ > 0)
                    return;
                changeOutside(kind->other, QString::fromUtf8(kind->otherValue), QStringLiteral("Extern"));
            });
            save();
        }
        EXPECT_EQ(changes.load(), 2) << "the replace looked again after the change";
        EXPECT_TRUE(holds(kind->edited, QStringLiteral("Neu"))) << file().toStdString();
        EXPECT_TRUE(holds(kind->other, QStringLiteral("Extern"))) << file().toStdString();
        EXPECT_FALSE(m_vm->hasPendingSaves());
        closeKind();
    }

    // The edited entry itself changed at that moment: the file's value stays, the user is asked.
    openKind(kStrings);
    const auto conflicts = recordConflicts();
    edit("checkout", QStringLiteral("Bezahlen"));
    {
        bool changed = false;
        ReplaceHook hook([&](const QString &) {
            if (!std::exchange(changed, true))
                changeOutside("checkout", QStringLiteral("Zur Kasse"), QStringLiteral("Kasse (extern)"));
        });
        save();
    }
    EXPECT_TRUE(holds("checkout", QStringLiteral("Kasse (extern)")));
    ASSERT_EQ(conflicts->size(), 1);
    EXPECT_EQ(cell("checkout"), QStringLiteral("Bezahlen"));
}

// A String Catalog holds every language in one file: an edit of another language than the one
// saved conflicts the same way, and the user's choice goes to that language's cell.
TEST_F(DiskChanges, ACatalogConflictInAnotherLanguageIsHeldForThatCell)
{
    for (const bool keepMine : {true, false}) {
        SCOPED_TRACE(keepMine ? "keep mine" : "take the file's");
        openKind(kCatalog);
        const auto conflicts = recordConflicts();
        edit("checkout", QStringLiteral("Bezahlen"));
        ASSERT_TRUE(m_vm->setValue(QStringLiteral("Apple!"), row("apple"), QStringLiteral("en")).isApplied());
        changeOutside("apple", QStringLiteral("Apple"), QStringLiteral("Apple (extern)"));
        save();

        EXPECT_TRUE(holds("checkout", QStringLiteral("Bezahlen"))) << file().toStdString();
        EXPECT_TRUE(holds("apple", QStringLiteral("Apple (extern)"))) << file().toStdString();
        ASSERT_EQ(conflicts->size(), 1);
        EXPECT_EQ((*conflicts)[0].second, QStringList{QStringLiteral("apple")});
        EXPECT_TRUE(m_vm->isConflicted(row("apple")->uuid, Language::english()));
        EXPECT_FALSE(m_vm->isConflicted(row("apple")->uuid, Language::german()));

        m_vm->resolveConflicts(m_fileUuid, keepMine);
        save();
        EXPECT_FALSE(m_vm->hasHeldSaves());
        EXPECT_FALSE(m_vm->hasPendingSaves());
        const QString chosen = keepMine ? QStringLiteral("Apple!") : QStringLiteral("Apple (extern)");
        EXPECT_TRUE(holds("apple", chosen)) << file().toStdString();
        EXPECT_TRUE(holds("checkout", QStringLiteral("Bezahlen")));
        EXPECT_TRUE(holds("apple", QStringLiteral("Apfel")));
        for (const FileLineValuePtr &value : row("apple")->values) {
            if (value->language == Language::english()) {
                EXPECT_EQ(value->value, chosen);
            }
        }
        closeKind();
    }
}

// A file deleted by another program while its edit waits is not made again: the save stops,
// the edits stay in the table, and the user writes it again (whole, from the table) or drops
// its edits.
TEST_F(DiskChanges, AFileDeletedWhileOpenIsNotMadeAgainUntilTheUserChooses)
{
    for (const Kind *kind : {&kStrings, &kLargeStrings, &kAndroid, &kJson, &kLargeJson, &kCatalog, &kPlist}) {
        for (const bool writeAgain : {true, false}) {
            SCOPED_TRACE(std::string(kind->name) + (writeAgain ? ", write again" : ", drop the edits"));
            openKind(*kind);
            auto deleted = std::make_shared<QStringList>();
            QObject::connect(m_vm.get(), &LocalizeViewModel::fileDeletedOutside,
                             [deleted](const QString &, const QString &path) { deleted->append(path); });
            edit(kind->edited, QStringLiteral("Neu"));
            ASSERT_TRUE(QFile::remove(dePath()));
            save();

            EXPECT_FALSE(QFile::exists(dePath()));
            ASSERT_EQ(deleted->size(), 1);
            EXPECT_EQ(deleted->first(), dePath());
            EXPECT_TRUE(m_ui->shownErrors().isEmpty()) << "asked, not a toast";
            EXPECT_EQ(cell(kind->edited), QStringLiteral("Neu"));
            EXPECT_TRUE(m_vm->dirtyFilesUUids().contains(m_fileUuid));
            // Asked once: a further save of it waits for the answer too.
            edit(kind->other, QStringLiteral("Auch neu"));
            m_vm->flushPendingSavesBlocking();
            EXPECT_FALSE(QFile::exists(dePath()));
            EXPECT_EQ(deleted->size(), 1);

            m_vm->resolveDeletedFile(m_fileUuid, writeAgain);
            save();
            EXPECT_FALSE(m_vm->hasPendingSaves());
            EXPECT_FALSE(m_vm->hasHeldSaves());
            if (writeAgain) {
                // Every row's value, not only the edited ones.
                ASSERT_TRUE(QFile::exists(dePath()));
                EXPECT_TRUE(holds(kind->edited, QStringLiteral("Neu"))) << file().toStdString();
                EXPECT_TRUE(holds(kind->other, QStringLiteral("Auch neu"))) << file().toStdString();
                const QByteArray written = file();
                // A large file's rows are looked at a sample at a time.
                const qsizetype step = kind->filler > 0 ? 97 : 1;
                for (qsizetype r = 0; r < m_group->valueSets.size(); r += step) {
                    const QString &key = m_group->valueSets.at(r)->key;
                    const QString value = cell(key.toUtf8().constData());
                    if (!value.isEmpty()) {
                        EXPECT_TRUE(written.contains(value.toUtf8())) << key.toStdString();
                    }
                }
            } else {
                EXPECT_FALSE(QFile::exists(dePath()));
                EXPECT_TRUE(cell(kind->edited).isEmpty());
            }
            closeKind();
        }
    }
}

// A large file's saves splice the edited values into its bytes: each save changes only them, a
// value set back gets its bytes as read, and a change made on disk between two saves is kept.
// The later saves of a large JSON file look at the values changed since the last one alone.
TEST_F(DiskChanges, ALargeFileSavesItsEditedValuesAlone)
{
    for (const Kind *kind : {&kLargeStrings, &kLargeJson}) {
        SCOPED_TRACE(kind->name);
        openKind(*kind);
        const QByteArray opened = file();
        ASSERT_GT(opened.size(), 4 * 1024 * 1024);
        const QString third = cell(kind->third);
        ASSERT_TRUE(holds(kind->third, third));
        auto replaced = [&](QByteArray bytes, const char *key, const QString &from, const QString &to) {
            bytes.replace(kind->entry(QString::fromUtf8(key), from), kind->entry(QString::fromUtf8(key), to));
            return bytes;
        };
        const QString editedValue = QString::fromUtf8(kind->editedValue);
        edit(kind->edited, QStringLiteral("Bezahlen"));
        save();
        EXPECT_EQ(file(), replaced(opened, kind->edited, editedValue, QStringLiteral("Bezahlen")));

        // A second save, and a value set back: the file as opened but for the other edit.
        edit(kind->third, QStringLiteral("Dritter"));
        edit(kind->edited, editedValue);
        save();
        EXPECT_EQ(file(), replaced(opened, kind->third, third, QStringLiteral("Dritter")));
        EXPECT_FALSE(m_vm->hasPendingSaves());
        // A filler value deep in the file, twice.
        const char *fillerRow = kind == &kLargeJson ? "screen_493.filler_12345" : "filler_12345";
        for (const QString &text : {QStringLiteral("Füller"), QStringLiteral("Füller \"2\"")}) {
            ASSERT_TRUE(m_vm->setValue(text, row(fillerRow), QStringLiteral("de")).isApplied());
            save();
        }
        EXPECT_EQ(file(), replaced(replaced(opened, kind->third, third, QStringLiteral("Dritter")), "filler_12345",
                                   QString(200, u'x'), QStringLiteral("Füller \\\"2\\\"")));

        // Changed on disk between saves: kept, and the next edit written with it.
        changeOutside(kind->other, QString::fromUtf8(kind->otherValue), QStringLiteral("Korb (extern)"));
        edit(kind->fourth, QStringLiteral("Vierter"));
        save();
        EXPECT_TRUE(holds(kind->other, QStringLiteral("Korb (extern)")));
        EXPECT_TRUE(holds(kind->fourth, QStringLiteral("Vierter")));
        EXPECT_TRUE(holds(kind->third, QStringLiteral("Dritter")));
        EXPECT_FALSE(m_vm->hasHeldSaves());
        // And the save after that, over the bytes it wrote.
        edit(kind->fourth, QStringLiteral("Fünfter"));
        save();
        EXPECT_TRUE(holds(kind->fourth, QStringLiteral("Fünfter")));
        EXPECT_TRUE(holds(kind->other, QStringLiteral("Korb (extern)")));
        closeKind();
    }
}

// A large file's lines are taken as it opens, for its saves to compare the rows with: a change
// made on disk after the opening and before the first edit is kept by that edit's save, and an
// edit set back before the first save leaves the file as it is.
TEST_F(DiskChanges, ALargeFileChangedOnDiskBeforeItsFirstEditKeepsTheChange)
{
    for (const Kind *kind : {&kLargeStrings, &kLargeJson}) {
        SCOPED_TRACE(kind->name);
        openKind(*kind);
        const FileDocumentSlotPtr slot = m_group->documents.value(dePath());
        ASSERT_TRUE(slot && slot->savedLines) << "the lines were not taken as the file opened";
        changeOutside(kind->other, QString::fromUtf8(kind->otherValue), QStringLiteral("Korb (extern)"));
        const QByteArray outside = file();
        edit(kind->edited, QStringLiteral("Bezahlen"));
        edit(kind->edited, QString::fromUtf8(kind->editedValue));
        save();
        EXPECT_EQ(file(), outside);

        edit(kind->edited, QStringLiteral("Bezahlen"));
        save();
        QByteArray expected = outside;
        expected.replace(kind->entry(QString::fromUtf8(kind->edited), QString::fromUtf8(kind->editedValue)),
                         kind->entry(QString::fromUtf8(kind->edited), QStringLiteral("Bezahlen")));
        EXPECT_EQ(file(), expected);
        EXPECT_FALSE(m_vm->hasHeldSaves());
        EXPECT_EQ(cell(kind->other), QStringLiteral("Korb (extern)"));
        closeKind();
    }
}

// What a large file's first save cannot splice into the entries as read is planned over the
// whole file: a value for a key the file lacks adds its entry, and a key the file gives twice
// gets the edited value where it takes effect. Every other line stays as it was.
TEST_F(DiskChanges, ALargeFileFirstSaveAddsAndEditsWhatItsEntriesCannotTakeAlone)
{
    // The lines of `before` in `after`, in order (one may have gained a comma, as the member
    // before an added one does): those of `after` that are new, or none when a line went.
    const auto addedLines = [](const QByteArray &before, const QByteArray &after) -> std::optional<QList<QByteArray>> {
        const QList<QByteArray> was = before.split('\n');
        const QList<QByteArray> now = after.split('\n');
        QList<QByteArray> added;
        qsizetype n = 0;
        for (const QByteArray &line : was) {
            while (n < now.size() && now[n] != line && now[n] != line + ',')
                added.append(now[n++]);
            if (n == now.size())
                return std::nullopt;
            ++n;
        }
        while (n < now.size())
            added.append(now[n++]);
        return added;
    };
    struct Case {
        const Kind *kind;
        const char *englishOnly;
    };
    for (const Case &c : {Case{&kLargeStrings, "Banana"}, Case{&kLargeJson, "only_en"}}) {
        const Kind &kind = *c.kind;
        SCOPED_TRACE(kind.name);
        openKind(kind, [&] {
            if (&kind != &kLargeJson) {
                // An escaped quote, which the rows hold unescaped, stays as it is.
                ASSERT_TRUE(writeFileBytes(dePath(), readFileBytes(dePath()) + "\"quoted\" = \"Sag \\\"Hallo\\\"\";\n"));
                return;
            }
            const QString english = m_root + QStringLiteral("/locales/en/app.json");
            QByteArray bytes = readFileBytes(english);
            bytes.replace("\"cart\": \"Cart\"", "\"cart\": \"Cart\",\n  \"only_en\": \"Only English\"");
            ASSERT_TRUE(writeFileBytes(english, bytes));
        });
        ASSERT_TRUE(row(c.englishOnly));
        ASSERT_TRUE(cell(c.englishOnly).isEmpty());
        QByteArray expected = file();
        expected.replace(kind.entry(QString::fromUtf8(kind.edited), QString::fromUtf8(kind.editedValue)),
                         kind.entry(QString::fromUtf8(kind.edited), QStringLiteral("Bezahlen")));
        edit(kind.edited, QStringLiteral("Bezahlen"));
        edit(c.englishOnly, QStringLiteral("Nur hier"));
        save();

        const auto added = addedLines(expected, file());
        ASSERT_TRUE(added.has_value()) << "a line of the file went";
        EXPECT_TRUE(added->join('\n').contains(kind.entry(QString::fromUtf8(c.englishOnly), QStringLiteral("Nur hier"))))
            << added->join('\n').toStdString();
        EXPECT_LE(added->size(), 3);
        EXPECT_FALSE(m_vm->hasPendingSaves());
        // The save after it splices again.
        edit(kind.third, QStringLiteral("Dritter"));
        save();
        EXPECT_TRUE(holds(kind.third, QStringLiteral("Dritter")));
        EXPECT_TRUE(holds(c.englishOnly, QStringLiteral("Nur hier")));
        closeKind();
    }

    // A key given twice: a read shows the value of the entry in effect, and that is the one
    // an edit changes.
    openKind(kLargeStrings, [&] {
        QByteArray bytes = readFileBytes(dePath());
        bytes.replace("\"apple\" = \"Apfel\";", "\"apple\" = \"Apfel (alt)\";");
        bytes += "\"apple\" = \"Apfel\";\n";
        ASSERT_TRUE(writeFileBytes(dePath(), bytes));
    });
    ASSERT_EQ(cell("apple"), QStringLiteral("Apfel"));
    edit("apple", QStringLiteral("Apfel (neu)"));
    save();
    EXPECT_FALSE(m_vm->hasPendingSaves());
    EXPECT_FALSE(m_vm->hasHeldSaves());
    const auto read = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios)->read(*m_group->file(Language::german()), nullptr);
    QStringList apples;
    for (const FileLineValueHolder &line : read.lines) {
        if (line.key == QStringLiteral("apple"))
            apples.append(line.value);
    }
    EXPECT_EQ(apples, QStringList{QStringLiteral("Apfel (neu)")}) << file().right(300).toStdString();
}

// A String Catalog written again holds the table: every row's values in every language, the
// variation forms and comments, and the group's source language; it reads back as the table
// shows it, and the next edit changes only its own value.
TEST_F(DiskChanges, ADeletedCatalogWrittenAgainReadsBackAsTheTable)
{
    openKind(kCatalog);
    edit("checkout", QStringLiteral("Neu"));
    ASSERT_TRUE(QFile::remove(dePath()));
    save();
    ASSERT_TRUE(m_vm->hasHeldSaves());
    m_vm->resolveDeletedFile(m_fileUuid, true);
    save();
    EXPECT_FALSE(m_vm->hasHeldSaves());
    EXPECT_FALSE(m_vm->hasPendingSaves());
    EXPECT_TRUE(m_ui->shownErrors().isEmpty());
    const QByteArray written = file();
    ASSERT_TRUE(written.startsWith("{\n  \"sourceLanguage\" : \"en\",\n  \"strings\" : {\n    \"apple\" : {\n"))
        << written.toStdString();
    EXPECT_TRUE(written.endsWith("\n  },\n  \"version\" : \"1.0\"\n}")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"comment\" : \"How many items the cart holds\""));

    // Read as a new load would: each language's lines are the table's cells, none more or less.
    StringCatalogReader reader;
    LocalFileDocumentPtr previous;
    qsizetype compared = 0;
    for (const FilePtr &catalogFile : m_group->files) {
        if (catalogFile->path != dePath())
            continue;
        SCOPED_TRACE(catalogFile->language.code().toStdString());
        const LocalFileRead read = reader.read(*catalogFile, previous);
        previous = read.document;
        ASSERT_FALSE(read.document->isUnreadable());
        QHash<QString, std::pair<QString, QString>> lines;
        for (const FileLineValueHolder &line : read.lines)
            lines.insert(line.key, {line.value, line.comment});
        qsizetype cells = 0;
        for (const FileValueSetPtr &r : m_group->valueSets) {
            for (const FileLineValuePtr &value : r->values) {
                if (value->language != catalogFile->language)
                    continue;
                ++cells;
                ASSERT_TRUE(lines.contains(r->key)) << r->key.toStdString();
                EXPECT_EQ(lines.value(r->key).first, value->value) << r->key.toStdString();
                EXPECT_EQ(lines.value(r->key).second, r->comment) << r->key.toStdString();
            }
        }
        EXPECT_EQ(cells, read.lines.size());
        compared += cells;
    }
    EXPECT_GE(compared, 12); // de and en, variation forms included

    // The file written is the one the next save measures against: one value, one line.
    edit("checkout", QStringLiteral("Neuer"));
    save();
    QByteArray after = file();
    ASSERT_NE(after, written);
    EXPECT_EQ(after.replace("\"value\" : \"Neuer\"", "\"value\" : \"Neu\""), written);
}

// A language added while an edit of the project waits: the save the change sends first finds
// the entry changed by another program and asks. The change waits for the answer, changing
// nothing meanwhile; the answer does what it says, whether the edit is in the selected group or
// in another one, and then the language goes in.
TEST_F(DiskChanges, AnEditWaitingOnTheAnswerOutlivesALanguageChange)
{
    for (const Kind *kind : {&kJson, &kStrings}) {
        for (const bool editedGroupSelected : {true, false}) {
            for (const bool keepMine : {true, false}) {
                if (!editedGroupSelected && kind != &kJson)
                    continue; // the Xcode fixture has one group of .strings
                SCOPED_TRACE(std::string(kind->name) + (editedGroupSelected ? ", edit in the selected group" : ", edit in another group")
                             + (keepMine ? ", keep mine" : ", take the file's"));
                QString otherPath;
                if (kind == &kJson)
                    openKind(*kind, [&] { otherPath = addOtherJsonGroup(); });
                else
                    openKind(*kind);
                const auto conflicts = recordConflicts();
                edit(kind->edited, QStringLiteral("MINE"));
                edit(kind->third, QStringLiteral("Dritter"));
                changeOutside(kind->edited, QString::fromUtf8(kind->editedValue), QStringLiteral("Extern"));
                if (!editedGroupSelected)
                    selectGroupOf(otherPath);

                auto added = std::make_shared<std::optional<std::expected<void, Error>>>();
                m_vm->addLanguage(Language::french(), [added](const std::expected<void, Error> &r) { *added = r; });
                ASSERT_TRUE(runUntil([&] { return m_vm->hasHeldSaves(); }, 20000));
                ASSERT_EQ(conflicts->size(), 1);
                runUntil([] { return false; }, 100);
                EXPECT_FALSE(added->has_value()) << "the change waits for the answer";
                EXPECT_FALSE(m_group->file(Language::french())) << "nothing changed before the answer";
                EXPECT_EQ(cell(kind->edited), QStringLiteral("MINE"));
                EXPECT_TRUE(holds(kind->third, QStringLiteral("Dritter"))) << file().toStdString();

                m_vm->resolveConflicts(m_fileUuid, keepMine);
                const QString chosen = keepMine ? QStringLiteral("MINE") : QStringLiteral("Extern");
                EXPECT_EQ(cell(kind->edited), chosen);
                // Answered: the language goes in now.
                ASSERT_TRUE(runUntil([&] { return added->has_value() && !m_vm->isLoadingValueSets.value(); }, 20000));
                ASSERT_TRUE(added->value().has_value()) << added->value().error()->message().toStdString();
                save();
                EXPECT_TRUE(holds(kind->edited, chosen)) << file().toStdString();
                EXPECT_TRUE(holds(kind->third, QStringLiteral("Dritter"))) << file().toStdString();
                EXPECT_FALSE(m_vm->hasPendingSaves());
                EXPECT_TRUE(m_group->file(Language::french()));
                EXPECT_TRUE(holds(kind->edited, chosen)) << file().toStdString();
                closeKind();
            }
        }
    }
}

// A String Catalog's English edit is written; then its saves fail (disk full) with edits in
// French and German, and German is removed: its localizations leave the catalog while the rows
// are kept for the failed save. Once the disk has room, the next save writes the other
// languages' edits: German is not written back (nor its entries as they were read, where a value
// is set back as read), nothing is asked about the removal's own change of the file, and nothing
// stays marked. Whichever language was edited last, whichever road saves.
TEST_F(DiskChanges, AFailedCatalogSaveIsWrittenWithoutALanguageRemovedMeanwhile)
{
    const Language en = Language::english();
    const Language fr = Language::french();
    const Language de = Language::german();
    // French values beside the English ones of three entries.
    const auto addFrench = [this] {
        QByteArray bytes = readFileBytes(dePath());
        for (const auto &[english, french] : {std::pair{"Apple", "Pomme"}, {"Cart", "Panier"}, {"Checkout", "Caisse"}}) {
            const QByteArray unit = QByteArray("\"value\" : \"") + english + "\"\n          }\n        }";
            ASSERT_TRUE(bytes.contains(unit)) << english;
            bytes.replace(unit, unit + ",\n        \"fr\" : {\n          \"stringUnit\" : {\n            \"state\" : "
                                       "\"translated\",\n            \"value\" : \"" + french + "\"\n          }\n        }");
        }
        ASSERT_TRUE(writeFileBytes(dePath(), bytes));
    };
    struct Road {
        const char *name;
        std::function<void()> save;
        const char *checkout; // the English value of "checkout" afterwards
        const char *german = nullptr; // its German value, where German is back
    };
    const Road roads[] = {
        {"a save the user starts", [this] { m_vm->flushPendingSavesBlocking(); }, "Pay"},
        {"Refresh",
         [this] {
             bool refreshed = false;
             m_vm->loadValueSets(m_group, true, [&refreshed] { refreshed = true; });
             EXPECT_TRUE(runUntil([&] { return refreshed && !m_vm->isLoadingValueSets.value(); }, 20000));
         },
         "Pay"},
        {"an English value set back as read, then saved",
         [this, en] {
             ASSERT_TRUE(m_vm->setValue(QStringLiteral("Checkout"), row("checkout"), en.code()).isApplied());
             m_vm->flushPendingSavesBlocking();
         },
         "Checkout"},
        // Added back while the disk is still full, the rows kept over it: the German column
        // shows the catalog as the removal left it, so a value typed there is new, not a
        // change of a value another program removed.
        {"German added back before the room, a German value typed, then saved",
         [this, de] {
             m_io->writer()->setFailing(dePath(), true);
             ASSERT_TRUE(changeLanguage(true, de).has_value());
             EXPECT_TRUE(cell("checkout", de).isEmpty());
             m_io->writer()->setFailing(dePath(), false);
             ASSERT_TRUE(m_vm->setValue(QStringLiteral("Neu"), row("checkout"), de.code()).isApplied());
             m_vm->flushPendingSavesBlocking();
         },
         "Pay", "Neu"},
    };
    for (const Road &road : roads) {
        for (const bool germanLast : {true, false}) {
            SCOPED_TRACE(std::string(road.name) + (germanLast ? ", German edited last" : ", French edited last"));
            m_io = std::make_shared<RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
            openKind(kCatalog, addFrench);
            ASSERT_TRUE(m_group->file(fr));
            const auto conflicts = recordConflicts();
            auto deleted = std::make_shared<QStringList>();
            QObject::connect(m_vm.get(), &LocalizeViewModel::fileDeletedOutside,
                             [deleted](const QString &, const QString &path) { deleted->append(path); });
            ASSERT_TRUE(m_vm->setValue(QStringLiteral("Pay"), row("checkout"), en.code()).isApplied());
            ASSERT_TRUE(m_vm->flushPendingSavesBlocking());
            ASSERT_TRUE(holds("checkout", QStringLiteral("Pay")));

            m_io->writer()->setFailing(dePath(), true);
            if (!germanLast)
                edit("cart_title", QStringLiteral("Korb"));
            ASSERT_TRUE(m_vm->setValue(QStringLiteral("Pomme verte"), row("apple"), fr.code()).isApplied());
            if (germanLast)
                edit("cart_title", QStringLiteral("Korb"));
            EXPECT_FALSE(m_vm->flushPendingSavesBlocking());
            ASSERT_TRUE(m_vm->dirtyFilesUUids().contains(m_fileUuid));

            ASSERT_TRUE(changeLanguage(false, de).has_value());
            EXPECT_FALSE(m_group->file(de));
            EXPECT_FALSE(file().contains("\"de\" : {")) << file().toStdString();
            EXPECT_EQ(cell("apple", fr), QStringLiteral("Pomme verte")) << "the failed save's rows are kept";

            m_io->writer()->setFailing(dePath(), false);
            road.save();
            EXPECT_TRUE(runUntil([&] { return !m_vm->hasPendingSaves() && !m_vm->isLoadingValueSets.value(); }, 5000))
                << m_vm->dirtyFilesUUids().join(u' ').toStdString();
            EXPECT_TRUE(conflicts->isEmpty()) << conflicts->first().second.join(u',').toStdString();
            EXPECT_TRUE(deleted->isEmpty());
            EXPECT_FALSE(m_vm->hasHeldSaves());
            EXPECT_TRUE(m_vm->dirtyFilesUUids().isEmpty());
            const QByteArray written = file();
            EXPECT_EQ(written.count("\"de\" : {"), road.german ? 1 : 0) << written.toStdString();
            if (road.german) {
                EXPECT_TRUE(written.contains(catalogEntry({}, QString::fromUtf8(road.german)))) << written.toStdString();
            }
            EXPECT_FALSE(written.contains("Korb")) << written.toStdString();
            for (const char *value : {road.checkout, "Pomme verte", "Apple", "Cart", "Panier", "Caisse", "Only German"}) {
                EXPECT_TRUE(written.contains(catalogEntry({}, QString::fromUtf8(value))))
                    << value << '\n' << written.toStdString();
            }

            // Read again, the table shows what was written.
            bool reread = false;
            m_vm->loadValueSets(m_group, true, [&reread] { reread = true; });
            ASSERT_TRUE(runUntil([&] { return reread && !m_vm->isLoadingValueSets.value(); }, 20000));
            EXPECT_EQ(cell("checkout", en), QString::fromUtf8(road.checkout));
            EXPECT_EQ(cell("apple", fr), QStringLiteral("Pomme verte"));
            EXPECT_EQ(cell("cart_title", fr), QStringLiteral("Panier"));
            EXPECT_TRUE(cell("cart_title", de).isEmpty());
            EXPECT_EQ(cell("checkout", de), QString::fromUtf8(road.german ? road.german : ""));
            closeKind();
        }
    }
}

// A catalog entry whose row a write removed is given back as it went when its key comes back.
// With German removed meanwhile, over rows kept for a failed save, it comes back without German.
TEST_F(DiskChanges, AnEntryRemovedBeforeALanguageComesBackWithoutIt)
{
    const Language en = Language::english();
    m_io = std::make_shared<RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
    openKind(kCatalog);
    const auto conflicts = recordConflicts();
    ASSERT_TRUE(m_vm->removeValueSets({row("apple")}).isApplied());
    ASSERT_TRUE(m_vm->flushPendingSavesBlocking());
    ASSERT_FALSE(file().contains("\"apple\"")) << file().toStdString();

    m_io->writer()->setFailing(dePath(), true);
    ASSERT_TRUE(m_vm->setValue(QStringLiteral("Pay"), row("checkout"), en.code()).isApplied());
    EXPECT_FALSE(m_vm->flushPendingSavesBlocking());
    ASSERT_TRUE(changeLanguage(false, Language::german()).has_value());
    m_io->writer()->setFailing(dePath(), false);

    // The key added again, as Add Key makes its row.
    ASSERT_TRUE(m_vm->addValueSets({makeKeyValueRow({QStringLiteral("apple"), QStringLiteral("Apple"), {}, {}}, *m_group,
                                                    en.code())})
                    .isApplied());
    EXPECT_TRUE(m_vm->flushPendingSavesBlocking());
    const QByteArray written = file();
    EXPECT_TRUE(written.contains("\"apple\"")) << written.toStdString();
    EXPECT_TRUE(holds("checkout", QStringLiteral("Pay"))) << written.toStdString();
    EXPECT_FALSE(written.contains("\"de\" : {")) << written.toStdString();
    EXPECT_FALSE(written.contains("Apfel")) << written.toStdString();
    EXPECT_TRUE(conflicts->isEmpty());
    EXPECT_TRUE(m_vm->dirtyFilesUUids().isEmpty());
}

// The same with the file deleted by another program: Write again writes it, with the edit, and
// then the change runs.
TEST_F(DiskChanges, AFileDeletedOutsideFoundByALanguageChangeIsWrittenAgain)
{
    for (const Kind *kind : {&kJson, &kStrings}) {
        SCOPED_TRACE(kind->name);
        openKind(*kind);
        auto deleted = std::make_shared<QStringList>();
        QObject::connect(m_vm.get(), &LocalizeViewModel::fileDeletedOutside,
                         [deleted](const QString &, const QString &path) { deleted->append(path); });
        edit(kind->edited, QStringLiteral("MINE"));
        ASSERT_TRUE(QFile::remove(dePath()));

        auto removed = std::make_shared<std::optional<std::expected<void, Error>>>();
        m_vm->removeLanguage(Language::english(), [removed](const std::expected<void, Error> &r) { *removed = r; });
        ASSERT_TRUE(runUntil([&] { return m_vm->hasHeldSaves(); }, 20000));
        ASSERT_EQ(deleted->size(), 1);
        runUntil([] { return false; }, 100);
        EXPECT_FALSE(removed->has_value()) << "the change waits for the answer";
        EXPECT_TRUE(m_group->file(Language::english())) << "nothing changed";
        EXPECT_EQ(cell(kind->edited), QStringLiteral("MINE"));

        m_vm->resolveDeletedFile(m_fileUuid, true);
        ASSERT_TRUE(runUntil([&] { return removed->has_value() && !m_vm->isLoadingValueSets.value(); }, 20000));
        save();
        ASSERT_TRUE(QFile::exists(dePath()));
        EXPECT_TRUE(holds(kind->edited, QStringLiteral("MINE"))) << file().toStdString();
        EXPECT_TRUE(holds(kind->other, QString::fromUtf8(kind->otherValue))) << file().toStdString();
        closeKind();
    }
}

// Refresh while an edit's file is deleted outside: the refresh's own save finds it gone and
// asks; the reread keeps the edit until the answer, then reads the file written again.
TEST_F(DiskChanges, ARefreshKeepsAnEditWhoseFileWasDeletedUntilTheAnswer)
{
    for (const Kind *kind : {&kJson, &kStrings, &kAndroid}) {
        for (const bool writeAgain : {true, false}) {
            SCOPED_TRACE(std::string(kind->name) + (writeAgain ? ", write again" : ", drop the edits"));
            openKind(*kind);
            edit(kind->edited, QStringLiteral("MINE"));
            ASSERT_TRUE(QFile::remove(dePath()));
            bool reread = false;
            m_vm->loadValueSets(m_group, true, [&reread] { reread = true; });
            ASSERT_TRUE(runUntil([&] { return reread && !m_vm->isLoadingValueSets.value(); }, 20000));
            ASSERT_TRUE(m_vm->hasHeldSaves());
            EXPECT_EQ(cell(kind->edited), QStringLiteral("MINE"));

            m_vm->resolveDeletedFile(m_fileUuid, writeAgain);
            save();
            ASSERT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value(); }, 20000));
            EXPECT_EQ(QFile::exists(dePath()), writeAgain);
            if (writeAgain) {
                EXPECT_TRUE(holds(kind->edited, QStringLiteral("MINE"))) << file().toStdString();
                EXPECT_EQ(cell(kind->edited), QStringLiteral("MINE")) << "read again from the file written";
            } else {
                EXPECT_TRUE(cell(kind->edited).isEmpty());
            }
            EXPECT_FALSE(m_vm->hasPendingSaves());
            closeKind();
        }
    }
}

// An edit made while the selected group is read again after a language change, then another
// group chosen before the read ends: the rows the edit went into are written before they go.
TEST_F(DiskChanges, AnEditDuringTheRereadThenAnotherGroupIsWritten)
{
    std::atomic<bool> hold = false;
    std::atomic<bool> held = false;
    m_inspectRows = [&](QList<FileValueSetPtr> &) {
        if (!hold.load())
            return;
        held = true;
        while (hold.load())
            QThread::msleep(2);
    };
    QString otherPath;
    openKind(kJson, [&] { otherPath = addOtherJsonGroup(); });
    hold = true;
    std::optional<std::expected<void, Error>> outcome;
    m_vm->addLanguage(Language::french(), [&](const std::expected<void, Error> &result) { outcome = result; });
    ASSERT_TRUE(runUntil([&] { return held.load(); }, 20000)) << "the group is read again";
    edit("hello", QStringLiteral("Servus"));
    FileGroupPtr other;
    for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
        if (group != m_group && group->file(Language::german()))
            other = group;
    }
    ASSERT_TRUE(other);
    m_vm->setSelectGroup(other);
    hold = false;
    ASSERT_TRUE(runUntil([&] { return outcome.has_value() && !m_vm->isLoadingValueSets.value(); }, 20000));
    ASSERT_TRUE(runUntil([&] { return !m_vm->hasPendingSaves(); }, 20000));
    EXPECT_TRUE(holds("hello", QStringLiteral("Servus"))) << file().toStdString();
    EXPECT_TRUE(m_ui->shownErrors().isEmpty()) << m_ui->shownErrors().value(0)->message().toStdString();
    m_inspectRows = {};
}

// Rows removed in the table whose entry another program changed before the save: a conflict
// like a typed value. Keep Mine removes the entry; taking the file's brings the row back with
// the file's value. The other removed row goes either way.
TEST_F(DiskChanges, ARemovedRowWhoseEntryChangedOutsideIsAConflict)
{
    for (const Kind *kind : {&kJson, &kStrings, &kAndroid, &kCatalog}) {
        for (const bool keepMine : {true, false}) {
            SCOPED_TRACE(std::string(kind->name) + (keepMine ? ", keep mine" : ", take the file's"));
            openKind(*kind);
            const auto conflicts = recordConflicts();
            const QString otherValue = QString::fromUtf8(kind->otherValue);
            ASSERT_TRUE(m_vm->removeValueSets({row(kind->edited), row(kind->other)}).isApplied());
            changeOutside(kind->edited, QString::fromUtf8(kind->editedValue), QStringLiteral("Extern"));
            save();

            ASSERT_EQ(conflicts->size(), 1) << file().toStdString();
            EXPECT_EQ((*conflicts)[0].second, QStringList{QString::fromUtf8(kind->edited)});
            EXPECT_TRUE(holds(kind->edited, QStringLiteral("Extern"))) << file().toStdString();
            EXPECT_FALSE(holds(kind->other, otherValue)) << file().toStdString();

            m_vm->resolveConflicts(m_fileUuid, keepMine);
            save();
            ASSERT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value(); }, 20000));
            EXPECT_FALSE(m_vm->hasHeldSaves());
            EXPECT_FALSE(m_vm->hasPendingSaves());
            EXPECT_EQ(holds(kind->edited, QStringLiteral("Extern")), !keepMine) << file().toStdString();
            EXPECT_FALSE(holds(kind->other, otherValue)) << file().toStdString();
            if (keepMine)
                EXPECT_FALSE(row(kind->edited));
            else
                EXPECT_EQ(cell(kind->edited), QStringLiteral("Extern"));
            EXPECT_FALSE(row(kind->other));
            closeKind();
        }
    }
}

// A removal taken back before the save leaves the table as read: nothing is written over the
// entry another program changed meanwhile, nothing is asked, and the cell shows the file's value.
// German entries in the middle of their files, and English ones at their ends.
TEST_F(DiskChanges, ARemovalTakenBackWritesNothingOverAnOutsideChange)
{
    struct Case {
        const Kind *kind;
        const char *path; // relative to the root; none: the German file
        Language language;
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {&kJson, nullptr, Language::german(), "hello", "Hallo"},
        {&kStrings, nullptr, Language::german(), "checkout", "Zur Kasse"},
        {&kAndroid, nullptr, Language::german(), "hello", "Hallo"},
        {&kCatalog, nullptr, Language::german(), "checkout", "Zur Kasse"},
        {&kJson, "locales/en/app.json", Language::english(), "cart", "Cart"},
        {&kStrings, "App/en.lproj/Localizable.strings", Language::english(), "apple", "Apple"},
        {&kAndroid, "res/values/strings.xml", Language::english(), "cart", "Cart"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind->name) + ", " + c.key);
        openKind(*c.kind);
        const QString path = c.path ? m_root + u'/' + QString::fromUtf8(c.path) : dePath();
        const auto conflicts = recordConflicts();
        const FileValueSetPtr removed = row(c.key);
        ASSERT_TRUE(m_vm->removeValueSets({removed}).isApplied());
        const QByteArray changed = c.kind->entry(QString::fromUtf8(c.key), QStringLiteral("Extern"));
        QByteArray bytes = readFileBytes(path);
        ASSERT_TRUE(bytes.contains(c.kind->entry(QString::fromUtf8(c.key), QString::fromUtf8(c.value))));
        bytes.replace(c.kind->entry(QString::fromUtf8(c.key), QString::fromUtf8(c.value)), changed);
        ASSERT_TRUE(writeFileBytes(path, bytes));
        ASSERT_TRUE(m_vm->addValueSets({removed}).isApplied());
        save();

        EXPECT_TRUE(conflicts->isEmpty());
        EXPECT_TRUE(readFileBytes(path).contains(changed)) << readFileBytes(path).toStdString();
        EXPECT_EQ(cell(c.key, c.language), QStringLiteral("Extern"));
        EXPECT_FALSE(m_vm->hasPendingSaves());
        closeKind();
    }
}

// An edit taken back before the save over an entry another program changed: the cell shows the
// file's value after the save, and a later edit of it is no conflict, since the user saw it, and
// is written, whatever the text.
TEST_F(DiskChanges, AValueShownAfterATakeBackIsNoConflictLater)
{
    for (const Kind *kind : {&kJson, &kStrings, &kAndroid, &kCatalog}) {
        // Emptied, a new text, and back to the value read before the other program's change.
        for (const char *later : {"", "Später", kind->editedValue}) {
            SCOPED_TRACE(std::string(kind->name) + ", then \"" + later + '"');
            openKind(*kind);
            const auto conflicts = recordConflicts();
            const QString value = QString::fromUtf8(kind->editedValue);
            edit(kind->edited, QStringLiteral("Bezahlen"));
            changeOutside(kind->edited, value, QStringLiteral("Extern"));
            edit(kind->edited, value);
            save();
            EXPECT_TRUE(conflicts->isEmpty());
            EXPECT_EQ(cell(kind->edited), QStringLiteral("Extern"));
            EXPECT_TRUE(holds(kind->edited, QStringLiteral("Extern"))) << file().toStdString();

            edit(kind->edited, QString::fromUtf8(later));
            save();
            EXPECT_TRUE(conflicts->isEmpty()) << "asked about a value the cell showed";
            EXPECT_FALSE(holds(kind->edited, QStringLiteral("Extern"))) << file().toStdString();
            if (*later) {
                EXPECT_TRUE(holds(kind->edited, QString::fromUtf8(later))) << file().toStdString();
            }
            EXPECT_FALSE(m_vm->hasPendingSaves());
            closeKind();
        }
    }
}

// A value emptied and saved (the German element goes), then typed again while another program
// changed another entry of the file: the emptied cell was shown empty, so nothing is asked.
TEST_F(DiskChanges, AValueEmptiedAndTypedAgainIsNoConflictWithAnotherEntrysChange)
{
    for (const Kind *kind : {&kAndroid, &kJson, &kStrings}) {
        SCOPED_TRACE(kind->name);
        openKind(*kind);
        const auto conflicts = recordConflicts();
        edit(kind->edited, QString());
        save();
        changeOutside(kind->other, QString::fromUtf8(kind->otherValue), QStringLiteral("Extern"));
        edit(kind->edited, QStringLiteral("Wieder"));
        save();
        EXPECT_TRUE(conflicts->isEmpty());
        EXPECT_TRUE(holds(kind->edited, QStringLiteral("Wieder"))) << file().toStdString();
        EXPECT_TRUE(holds(kind->other, QStringLiteral("Extern"))) << file().toStdString();
        EXPECT_FALSE(m_vm->hasPendingSaves());
        closeKind();
    }
}

namespace {

// Where the German entry of `key` stands in the file of `kind`, and its bytes: what another
// program removes to delete it.
struct Cut {
    qsizetype at = -1;
    QByteArray removed;
};

Cut entryCut(const Kind &kind, const QByteArray &bytes, const char *key, const QString &value)
{
    qsizetype begin = -1;
    qsizetype end = -1;
    if (&kind == &kCatalog) {
        // The German localization of the key's entry, up to the comma before the next language.
        const qsizetype entry = bytes.indexOf("\"" + QByteArray(key) + "\" : {");
        begin = entry < 0 ? -1 : bytes.indexOf("\"de\" : {", entry);
        if (begin < 0)
            return {};
        int depth = 0;
        for (end = bytes.indexOf('{', begin); end < bytes.size(); ++end) {
            depth += bytes[end] == '{' ? 1 : bytes[end] == '}' ? -1 : 0;
            if (depth == 0)
                break;
        }
        ++end;
    } else {
        begin = bytes.indexOf(kind.entry(QString::fromUtf8(key), value));
        if (begin < 0)
            return {};
        end = begin + kind.entry(QString::fromUtf8(key), value).size();
    }
    while (begin > 0 && (bytes[begin - 1] == ' ' || bytes[begin - 1] == '\t'))
        --begin;
    // With its comment.
    if (begin > 0 && bytes.first(begin - 1).endsWith("*/"))
        begin = bytes.lastIndexOf('\n', bytes.lastIndexOf("/*", begin)) + 1;
    if (end < bytes.size() && bytes[end] == ',')
        ++end;
    if (end < bytes.size() && bytes[end] == '\n')
        ++end;
    return {begin, bytes.mid(begin, end - begin)};
}

} // namespace

// Another program deletes an entry and later adds it back, while the user edits the file here.
// The table shows what the file holds each time, and no save removes the entry again: an entry
// gone is shown empty, its return is a change made outside like any other. An entry deleted
// while the user edited it is a question.
TEST_F(DiskChanges, AnEntryDeletedOnDiskAndAddedBackIsKept)
{
    enum class Road { editAnother, editItToo, editItTooKeepMine, truncatedAndWrittenAgain };
    for (const Kind *kind : {&kStrings, &kLargeStrings, &kAndroid, &kJson, &kLargeJson, &kCatalog, &kPlist}) {
        for (const Road road :
             {Road::editAnother, Road::editItToo, Road::editItTooKeepMine, Road::truncatedAndWrittenAgain}) {
            SCOPED_TRACE(std::string(kind->name) + ", road " + std::to_string(int(road)));
            openKind(*kind);
            const auto conflicts = recordConflicts();
            const QString otherValue = QString::fromUtf8(kind->otherValue);

            // A first save, so that the later ones plan over bytes written here.
            edit(kind->third, QStringLiteral("Eins"));
            save();
            const QByteArray written = file();
            const Cut cut = entryCut(*kind, written, kind->other, otherValue);
            ASSERT_GE(cut.at, 0) << written.toStdString();
            QByteArray without = written;
            without.remove(cut.at, cut.removed.size());

            if (road == Road::editItToo || road == Road::editItTooKeepMine)
                edit(kind->other, QStringLiteral("Neu"));
            auto withThird = [&](QByteArray bytes) {
                return bytes.replace(kind->entry(QString::fromUtf8(kind->third), QStringLiteral("Eins")),
                                     kind->entry(QString::fromUtf8(kind->third), QStringLiteral("Zwei")));
            };
            if (road == Road::truncatedAndWrittenAgain) {
                // Read by a save in the moment it was empty: every entry is gone, the one edited
                // here too.
                ASSERT_TRUE(writeFileBytes(dePath(), QByteArray()));
                edit(kind->third, QStringLiteral("Zwei"));
                if (kind == &kCatalog || kind == &kPlist) {
                    // A catalog or property list that does not parse is not written: the save fails, saying why,
                    // and the user's next save writes the edit over the file written again.
                    m_vm->flushPendingSavesBlocking();
                    ASSERT_TRUE(runUntil([&] { return !m_ui->shownErrors().isEmpty(); }, 20000));
                    EXPECT_TRUE(file().isEmpty());
                    ASSERT_TRUE(writeFileBytes(dePath(), written));
                    save();
                    EXPECT_EQ(file().toStdString(), withThird(written).toStdString());
                    EXPECT_EQ(cell(kind->other), otherValue);
                    EXPECT_FALSE(m_vm->hasPendingSaves());
                    closeKind();
                    continue;
                }
                save();
                if (kind->type == LocalizeProjectType::json) {
                    // A blank JSON file is written whole from the rows.
                    EXPECT_TRUE(holds(kind->other, otherValue)) << file().toStdString();
                    EXPECT_TRUE(conflicts->isEmpty());
                    ASSERT_TRUE(writeFileBytes(dePath(), written));
                } else {
                    EXPECT_TRUE(file().isEmpty()) << file().toStdString();
                    ASSERT_EQ(conflicts->size(), 1);
                    EXPECT_EQ((*conflicts)[0].second, QStringList{QString::fromUtf8(kind->third)});
                    EXPECT_EQ(cell(kind->other), QString());
                    // Written again, whole; the user takes the file's: all of it, as it is now.
                    ASSERT_TRUE(writeFileBytes(dePath(), written));
                    m_vm->resolveConflicts(m_fileUuid, false);
                }
                save();
                EXPECT_EQ(file().toStdString(), written.toStdString());
                EXPECT_EQ(cell(kind->other), otherValue);
                if (kind->type != LocalizeProjectType::json) {
                    EXPECT_EQ(cell(kind->third), QStringLiteral("Eins"));
                }
                edit(kind->fourth, QStringLiteral("Drei"));
                save();
                EXPECT_TRUE(holds(kind->other, otherValue)) << file().toStdString();
                EXPECT_TRUE(holds(kind->fourth, QStringLiteral("Drei"))) << file().toStdString();
                EXPECT_FALSE(m_vm->hasHeldSaves());
                EXPECT_FALSE(m_vm->hasPendingSaves());
                closeKind();
                continue;
            }
            ASSERT_TRUE(writeFileBytes(dePath(), without));
            edit(kind->third, QStringLiteral("Zwei"));
            save();
            EXPECT_EQ(file().toStdString(), withThird(without).toStdString());
            if (road != Road::editAnother) {
                // Deleted there, edited here: the file stays without it until the user chooses.
                ASSERT_EQ(conflicts->size(), 1);
                EXPECT_EQ((*conflicts)[0].second, QStringList{QString::fromUtf8(kind->other)});
                EXPECT_EQ(cell(kind->other), QStringLiteral("Neu"));
                EXPECT_TRUE(m_vm->isConflicted(row(kind->other)->uuid, Language::german()));
                m_vm->resolveConflicts(m_fileUuid, road == Road::editItTooKeepMine);
                save();
                EXPECT_FALSE(m_vm->hasHeldSaves());
                if (road == Road::editItTooKeepMine) {
                    EXPECT_TRUE(holds(kind->other, QStringLiteral("Neu"))) << file().toStdString();
                    EXPECT_EQ(cell(kind->other), QStringLiteral("Neu"));
                    EXPECT_FALSE(m_vm->hasPendingSaves());
                    closeKind();
                    continue;
                }
                EXPECT_EQ(file().toStdString(), withThird(without).toStdString());
            } else {
                EXPECT_TRUE(conflicts->isEmpty());
            }
            EXPECT_EQ(cell(kind->other), QString()) << "the table shows the file's state";

            // Back in the file, where it was; the rest as written here.
            ASSERT_TRUE(writeFileBytes(dePath(), withThird(written)));
            edit(kind->fourth, QStringLiteral("Drei"));
            save();
            EXPECT_TRUE(holds(kind->other, otherValue)) << file().toStdString();
            EXPECT_TRUE(holds(kind->fourth, QStringLiteral("Drei"))) << file().toStdString();
            EXPECT_EQ(cell(kind->other), otherValue);
            EXPECT_FALSE(m_vm->hasHeldSaves());
            EXPECT_EQ(conflicts->size(), road == Road::editAnother ? 0 : 1);
            // And the saves after that keep it.
            edit(kind->third, QStringLiteral("Vier"));
            save();
            EXPECT_TRUE(holds(kind->other, otherValue)) << file().toStdString();
            EXPECT_FALSE(m_vm->hasPendingSaves());
            closeKind();
        }
    }
}

namespace {

// An entry "extra" that only the English file holds, and another program giving it a German
// value: in each kind's own files.
struct EnglishOnly {
    const Kind *kind;
    const char *englishPath; // the file holding it, relative to the root
    QByteArray after;        // it goes after the first of these bytes
    QByteArray entry;        // with "Extra" for its value

    // Into `path`, as `language`'s value (a catalog holds every language in one file).
    void add(const QString &path, const char *language, const char *value) const
    {
        QByteArray bytes = readFileBytes(path);
        if (kind == &kCatalog) {
            QJsonObject root = QJsonDocument::fromJson(bytes).object();
            QJsonObject strings = root[QStringLiteral("strings")].toObject();
            QJsonObject localizations = strings[QStringLiteral("extra")].toObject()[QStringLiteral("localizations")].toObject();
            localizations[QString::fromUtf8(language)] = QJsonObject{
                {QStringLiteral("stringUnit"),
                 QJsonObject{{QStringLiteral("state"), QStringLiteral("translated")}, {QStringLiteral("value"), QString::fromUtf8(value)}}}};
            strings[QStringLiteral("extra")] = QJsonObject{{QStringLiteral("localizations"), localizations}};
            root[QStringLiteral("strings")] = strings;
            bytes = QJsonDocument(root).toJson();
        } else {
            bytes.insert(bytes.indexOf(after) + after.size(), QByteArray(entry).replace("Extra", value));
        }
        ASSERT_TRUE(writeFileBytes(path, bytes));
    }
};

const EnglishOnly kEnglishOnly[] = {
    {&kJson, "locales/en/app.json", "{", "\n  \"extra\": \"Extra\","},
    {&kAndroid, "res/values/strings.xml", "<resources>", "\n    <string name=\"extra\">Extra</string>"},
    {&kStrings, "App/en.lproj/Localizable.strings", ";", "\n\"extra\" = \"Extra\";"},
    {&kCatalog, "App/Catalog.xcstrings", "", ""},
};

} // namespace

// A row removed and saved whose entry another program writes back (version control taking the
// removal back): the next save keeps the entry, and the rows are read again, so that it shows.
TEST_F(DiskChanges, AnEntryWrittenBackAfterItsRowWasRemovedIsKeptAndShown)
{
    for (const Kind *kind : {&kJson, &kStrings, &kAndroid, &kCatalog}) {
        SCOPED_TRACE(kind->name);
        openKind(*kind);
        const QByteArray asRead = file();
        const QString otherValue = QString::fromUtf8(kind->otherValue);
        ASSERT_TRUE(m_vm->removeValueSets({row(kind->other)}).isApplied());
        save();
        ASSERT_FALSE(holds(kind->other, otherValue));
        ASSERT_TRUE(writeFileBytes(dePath(), asRead));
        edit(kind->edited, QStringLiteral("Mine"));
        save();
        EXPECT_TRUE(holds(kind->other, otherValue)) << file().toStdString();
        EXPECT_TRUE(holds(kind->edited, QStringLiteral("Mine"))) << file().toStdString();
        if (kind != &kCatalog) {
            const QString edited = QString::fromUtf8(kind->edited);
            QByteArray expected = asRead;
            expected.replace(kind->entry(edited, QString::fromUtf8(kind->editedValue)), kind->entry(edited, QStringLiteral("Mine")));
            EXPECT_EQ(file().toStdString(), expected.toStdString());
        }
        EXPECT_TRUE(runUntil([&] { return cell(kind->other) == otherValue; }, 5000));
        closeKind();
    }
}

// A German value another program gives an entry only English had, while the user edits
// another entry: the file keeps it, and the rows show it.
TEST_F(DiskChanges, AValueAnotherProgramAddsWhereTheRowShowedNoneIsKeptAndShown)
{
    for (const EnglishOnly &c : kEnglishOnly) {
        SCOPED_TRACE(c.kind->name);
        openKind(*c.kind, [&] { c.add(m_root + u'/' + QString::fromUtf8(c.englishPath), "en", "Extra"); });
        ASSERT_TRUE(row("extra"));
        ASSERT_EQ(cell("extra"), QString());
        c.add(dePath(), "de", "Zusatz");
        edit(c.kind->edited, QStringLiteral("Mine"));
        save();
        EXPECT_TRUE(file().contains("Zusatz")) << file().toStdString();
        EXPECT_TRUE(holds(c.kind->edited, QStringLiteral("Mine"))) << file().toStdString();
        EXPECT_TRUE(runUntil([&] { return cell("extra") == QStringLiteral("Zusatz"); }, 5000));
        closeKind();
    }
}

// The user types a German value for an entry only English had, and another program gives it
// one too before the save: a conflict, asked about; the file keeps the other program's value
// until the answer, which then holds.
TEST_F(DiskChanges, AValueTypedWhereAnotherProgramAddedOneIsAConflict)
{
    for (const EnglishOnly &c : kEnglishOnly) {
        for (const bool keepMine : {true, false}) {
            SCOPED_TRACE(std::string(c.kind->name) + (keepMine ? ", keep mine" : ", take the file's"));
            openKind(*c.kind, [&] { c.add(m_root + u'/' + QString::fromUtf8(c.englishPath), "en", "Extra"); });
            const auto conflicts = recordConflicts();
            edit("extra", QStringLiteral("Meins"));
            c.add(dePath(), "de", "Zusatz");
            save();
            ASSERT_EQ(conflicts->size(), 1) << file().toStdString();
            EXPECT_EQ((*conflicts)[0].second, QStringList{QStringLiteral("extra")});
            EXPECT_TRUE(file().contains("Zusatz")) << file().toStdString();
            EXPECT_FALSE(file().contains("Meins")) << file().toStdString();

            m_vm->resolveConflicts(m_fileUuid, keepMine);
            save();
            ASSERT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value() && !m_vm->hasPendingSaves(); }, 20000));
            const QString expected = keepMine ? QStringLiteral("Meins") : QStringLiteral("Zusatz");
            EXPECT_TRUE(file().contains(expected.toUtf8())) << file().toStdString();
            EXPECT_EQ(file().contains(keepMine ? "Zusatz" : "Meins"), false) << file().toStdString();
            EXPECT_TRUE(runUntil([&] { return cell("extra") == expected; }, 5000));
            closeKind();
        }
    }
}

// A value emptied and saved (its entry gone where the format drops empty values) that another
// program writes back: the next save keeps it, every other byte as that program left it, and
// the rows show it.
TEST_F(DiskChanges, AValueEmptiedHereThatAnotherProgramWritesBackIsKeptAndShown)
{
    for (const Kind *kind : {&kJson, &kStrings, &kAndroid, &kCatalog}) {
        SCOPED_TRACE(kind->name);
        openKind(*kind);
        const QByteArray asRead = file();
        const QString otherValue = QString::fromUtf8(kind->otherValue);
        edit(kind->other, QString());
        save();
        ASSERT_TRUE(writeFileBytes(dePath(), asRead));
        edit(kind->edited, QStringLiteral("Mine"));
        save();
        EXPECT_TRUE(holds(kind->other, otherValue)) << file().toStdString();
        EXPECT_TRUE(holds(kind->edited, QStringLiteral("Mine"))) << file().toStdString();
        if (kind != &kCatalog) {
            const QString edited = QString::fromUtf8(kind->edited);
            QByteArray expected = asRead;
            expected.replace(kind->entry(edited, QString::fromUtf8(kind->editedValue)), kind->entry(edited, QStringLiteral("Mine")));
            EXPECT_EQ(file().toStdString(), expected.toStdString());
        }
        EXPECT_TRUE(runUntil([&] { return cell(kind->other) == otherValue; }, 5000));
        closeKind();
    }
}

// The English file's writes fail while the user removes a row whose German entry another
// program changed; the German save asks, and taking the file's puts the row back. A file the
// removal never reached still holds its value, and the row comes back with it: a later English
// edit is written and asks nothing, also when another English entry changed elsewhere. Where
// the removal was written, the row comes back without that file's value, which stays gone.
TEST_F(DiskChanges, ARowPutBackByTakingTheFilesKeepsTheValuesOfFilesItsRemovalNeverReached)
{
    struct Case {
        const Kind *kind;
        const char *englishPath; // relative to the root
        const char *key;         // the row removed
        const char *english;     // its English value as read
        const char *otherKey;    // an English entry another program changes later
        const char *otherEnglish;
    };
    const Case cases[] = {
        {&kAndroid, "res/values/strings.xml", "title", "Shop", "hello", "Hello"},
        {&kJson, "locales/en/app.json", "title", "Shop", "hello", "Hello"},
        {&kStrings, "App/en.lproj/Localizable.strings", "checkout", "Check out", "cart_title", "Cart"},
    };
    const Language en = Language::english();
    for (const Case &c : cases) {
        for (const bool englishFails : {true, false}) {
            SCOPED_TRACE(std::string(c.kind->name) + (englishFails ? ", English disk full" : ", English written"));
            m_io = std::make_shared<RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
            openKind(*c.kind);
            const QString englishPath = m_root + u'/' + QString::fromUtf8(c.englishPath);
            const QString key = QString::fromUtf8(c.key);
            auto english = [&] { return readFileBytes(englishPath); };
            m_io->writer(c.kind->type)->setFailing(englishPath, englishFails);
            const auto conflicts = recordConflicts();
            const QString german = cell(c.key);
            changeOutside(c.key, german, QStringLiteral("Extern"));
            ASSERT_TRUE(m_vm->removeValueSets({row(c.key)}).isApplied());
            m_vm->flushPendingSavesBlocking();
            ASSERT_EQ(conflicts->size(), 1) << file().toStdString();
            EXPECT_EQ((*conflicts)[0].second, QStringList{key});
            ASSERT_EQ(english().contains(c.kind->entry(key, QString::fromUtf8(c.english))), englishFails)
                << english().toStdString();

            m_vm->resolveConflicts(m_fileUuid, false);
            m_vm->flushPendingSavesBlocking();
            ASSERT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value(); }, 20000));
            ASSERT_TRUE(row(c.key));
            EXPECT_EQ(cell(c.key), QStringLiteral("Extern"));
            EXPECT_EQ(cell(c.key, en), englishFails ? QString::fromUtf8(c.english) : QString());
            EXPECT_EQ(english().contains(c.kind->entry(key, QString::fromUtf8(c.english))), englishFails)
                << english().toStdString();

            // A new English value, the disk sound again, and another English entry changed
            // elsewhere: the value is written, and only a question nobody caused could stop it.
            ASSERT_TRUE(m_vm->setValue(QStringLiteral("Store"), row(c.key), en.code()).isApplied());
            m_io->writer(c.kind->type)->setFailing(englishPath, false);
            QByteArray bytes = english();
            const QByteArray otherEntry = c.kind->entry(QString::fromUtf8(c.otherKey), QString::fromUtf8(c.otherEnglish));
            ASSERT_TRUE(bytes.contains(otherEntry)) << bytes.toStdString();
            bytes.replace(otherEntry, c.kind->entry(QString::fromUtf8(c.otherKey), QStringLiteral("Hi there")));
            ASSERT_TRUE(writeFileBytes(englishPath, bytes));
            EXPECT_TRUE(m_vm->flushPendingSavesBlocking());
            EXPECT_EQ(conflicts->size(), 1) << (conflicts->size() > 1 ? conflicts->last().second.join(u',').toStdString() : "");
            EXPECT_FALSE(m_vm->hasHeldSaves());
            EXPECT_TRUE(english().contains(c.kind->entry(key, QStringLiteral("Store")))) << english().toStdString();
            EXPECT_TRUE(english().contains(c.kind->entry(QString::fromUtf8(c.otherKey), QStringLiteral("Hi there"))))
                << english().toStdString();
            EXPECT_TRUE(holds(c.key, QStringLiteral("Extern"))) << file().toStdString();
            closeKind();
        }
    }
}

// A row removed (the German disk full), put back once the English write of its removal has
// ended but before its report is in, and removed again; then the English disk is full and another
// program changes the German entry. The late report is of the first removal: taking the German
// file's puts the row back with its English value, which the second removal never took from the
// English file, and it is written there once the disk has room.
TEST_F(DiskChanges, ARowRemovedAgainIsPutBackWithWhatAnEarlierRemovalsLateReportDidNotTake)
{
    struct Case {
        const Kind *kind;
        const char *englishPath; // relative to the root
        const char *key;
        const char *english; // its English value as read
    };
    const Case cases[] = {
        {&kAndroid, "res/values/strings.xml", "title", "Shop"},
        {&kJson, "locales/en/app.json", "title", "Shop"},
        {&kStrings, "App/en.lproj/Localizable.strings", "checkout", "Check out"},
    };
    const Language en = Language::english();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind->name);
        m_io = std::make_shared<RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
        openKind(*c.kind);
        RecordingWriter &writer = *m_io->writer(c.kind->type);
        const QString englishPath = m_root + u'/' + QString::fromUtf8(c.englishPath);
        const QByteArray englishEntry = c.kind->entry(QString::fromUtf8(c.key), QString::fromUtf8(c.english));
        const QString german = cell(c.key);
        const auto conflicts = recordConflicts();

        const FileValueSetPtr removed = row(c.key);
        writer.setFailing(dePath(), true);
        ASSERT_TRUE(m_vm->removeValueSets({removed}).isApplied());
        // Both writes of the removal end; their reports wait on the main thread.
        const int englishWrites = writer.countFor(englishPath), germanWrites = writer.countFor(dePath());
        m_vm->flushPendingSavesInEventLoop([] {});
        QElapsedTimer clock;
        clock.start();
        while ((writer.countFor(englishPath) == englishWrites || writer.countFor(dePath()) == germanWrites)
               && clock.elapsed() < 5000)
            std::this_thread::yield();
        ASSERT_FALSE(readFileBytes(englishPath).contains(englishEntry));
        ASSERT_TRUE(holds(c.key, german));
        ASSERT_TRUE(m_vm->addValueSets({removed}).isApplied());
        writer.setFailing(englishPath, true);
        writer.setFailing(dePath(), false);
        ASSERT_TRUE(m_vm->removeValueSets({removed}).isApplied());
        changeOutside(c.key, german, QStringLiteral("Extern"));
        m_vm->flushPendingSavesBlocking();
        ASSERT_EQ(conflicts->size(), 1);

        m_vm->resolveConflicts(m_fileUuid, false);
        ASSERT_TRUE(row(c.key));
        EXPECT_EQ(cell(c.key).toStdString(), "Extern");
        EXPECT_EQ(cell(c.key, en).toStdString(), c.english);
        writer.setFailing(englishPath, false);
        EXPECT_TRUE(m_vm->flushPendingSavesBlocking());
        ASSERT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value(); }, 20000));
        EXPECT_EQ(conflicts->size(), 1);
        EXPECT_TRUE(readFileBytes(englishPath).contains(englishEntry)) << readFileBytes(englishPath).toStdString();
        EXPECT_TRUE(holds(c.key, QStringLiteral("Extern"))) << file().toStdString();
        closeKind();
    }
}
