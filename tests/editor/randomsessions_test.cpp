// Seeded random sessions of the view model with the real writers, over a small JSON or Android
// project, an Android project or an Xcode project of .strings files, each of two groups: edits, emptied cells, removed rows and rows put back, group switches, refreshes,
// a language added and removed, another program's changes, saves and answers; on a flaky disk
// also writes that fail for a while and slow writes the session goes on over, and rows removed
// while one language's disk is full whose entries another program changes in the other. What the user
// meant is the oracle: a fresh read of the files gives the table; a question comes only for an
// entry another program changed, and always when the user changed that entry too since it was
// last read; the window's thread does not spin and errors stay few; a session taken back whole
// leaves every file as read.
// VARNOLT_SESSIONS sets how many sessions run (a few hundred by default), VARNOLT_FIRST_SESSION
// the first one.

#include "editor/localizeviewmodel.h"

#include "editortestsupport.h"
#include "support/catalogtext.h"
#include "support/editorsetup.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

using namespace varnolt;
using namespace varnolt::test;

namespace {

const QList<Language> kLanguages{Language::english(), Language::german()};

// A project format as the sessions use it: where a group's file of a language lies, and its
// entries (key to value, in order) written and read by another program.
struct Format {
    const char *name;
    LocalizeProjectType type;
    const char *resources; // the resource folder, below the project's root (none: an Xcode project)
    QStringList groups;    // the two groups, as the editor names them
    QString (*relativePath)(const QString &group, Language language);
    QByteArray (*render)(const QList<std::pair<QString, QString>> &entries);
    QList<std::pair<QString, QString>> (*parse)(const QByteArray &bytes);
};

const Format kJson{
    "json", LocalizeProjectType::json, "locales", {QStringLiteral("app"), QStringLiteral("other")},
    [](const QString &group, Language language) {
        return QStringLiteral("locales/") + language.code() + u'/' + group + QStringLiteral(".json");
    },
    [](const QList<std::pair<QString, QString>> &entries) {
        QByteArray bytes = "{\n";
        for (qsizetype k = 0; k < entries.size(); ++k)
            bytes += "  \"" + entries[k].first.toUtf8() + "\": \"" + entries[k].second.toUtf8() + '"'
                     + (k + 1 < entries.size() ? ",\n" : "\n");
        return bytes + "}\n";
    },
    [](const QByteArray &bytes) {
        QList<std::pair<QString, QString>> entries;
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            entries.append({it.key(), it.value().toString()});
        return entries;
    }};

const Format kAndroid{
    "android", LocalizeProjectType::xml, "res", {QStringLiteral("app"), QStringLiteral("other")},
    [](const QString &group, Language language) {
        return QStringLiteral("res/values") + (language == Language::english() ? QString() : u'-' + language.code())
               + u'/' + group + QStringLiteral(".xml");
    },
    [](const QList<std::pair<QString, QString>> &entries) {
        QByteArray bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n";
        for (const auto &[key, value] : entries)
            bytes += "    <string name=\"" + key.toUtf8() + "\">" + value.toUtf8() + "</string>\n";
        return bytes + "</resources>\n";
    },
    [](const QByteArray &bytes) {
        QList<std::pair<QString, QString>> entries;
        static const QRegularExpression element(QStringLiteral("<string name=\"([^\"]*)\">([^<]*)</string>"));
        for (const QRegularExpressionMatch &match : element.globalMatch(QString::fromUtf8(bytes)))
            entries.append({match.captured(1), match.captured(2)});
        return entries;
    }};

// The groups of the Xcode fixture project, whose files the sessions write over.
const Format kStrings{
    "strings", LocalizeProjectType::ios, nullptr,
    {QStringLiteral("Localizable.strings"), QStringLiteral("Errors.strings")},
    [](const QString &group, Language language) {
        return QStringLiteral("App/") + language.code() + QStringLiteral(".lproj/") + group;
    },
    [](const QList<std::pair<QString, QString>> &entries) {
        QByteArray bytes;
        for (const auto &[key, value] : entries)
            bytes += '"' + key.toUtf8() + "\" = \"" + value.toUtf8() + "\";\n";
        return bytes;
    },
    [](const QByteArray &bytes) {
        QList<std::pair<QString, QString>> entries;
        static const QRegularExpression entry(QStringLiteral("(?m)^\"([^\"]*)\" = \"([^\"]*)\";$"));
        for (const QRegularExpressionMatch &match : entry.globalMatch(QString::fromUtf8(bytes)))
            entries.append({match.captured(1), match.captured(2)});
        return entries;
    }};

const Format *const kFormats[] = {&kJson, &kAndroid, &kStrings};

QByteArray fixtureFile(const Format &format, const QString &group, Language language)
{
    QList<std::pair<QString, QString>> entries;
    for (int k = 0; k < 5; ++k) {
        const QString key = group.section(u'.', 0, 0) + u'_' + QString::number(k);
        entries.append({key, language.code() + u' ' + key});
    }
    return format.render(entries);
}

// Key -> language code -> value, without empty values and rows left with none.
using Values = std::map<QString, std::map<QString, QString>>;

class Session {
public:
    /// `flakyDisk`: writes fail for a while and take their time, saved by the delay while the
    /// session goes on.
    Session(const Format &format, quint32 seed, bool outsideChanges, bool flakyDisk = false)
        : m_format(format), m_random(seed), m_outsideChanges(outsideChanges), m_flakyDisk(flakyDisk)
    {
        m_root = format.resources ? m_home.path() + QStringLiteral("/project")
                                  : copyFixture(QStringLiteral("editor/Shop"), m_home.path());
        for (const QString &group : format.groups) {
            for (const Language &language : kLanguages)
                writeFileBytes(path(group, language), fixtureFile(format, group, language));
        }
        m_asRead = fileTree(m_root);
        // Saves are the session's own steps; on a flaky disk they also come by the delay.
        m_vm = std::make_unique<LocalizeViewModel>(editorDependencies(m_home, m_ui, flakyDisk ? 20 : 60000, m_io));
        QObject::connect(m_vm.get(), &LocalizeViewModel::saveConflictFound,
                         [this](const QString &, const QString &path, const QStringList &keys) {
                             for (const QString &key : keys) {
                                 m_asked.append({path, key});
                                 m_mustAsk.erase({path, key});
                                 m_outsidePending.erase({path, key});
                             }
                         });
        // What happened between the steps, for the trace.
        QObject::connect(m_vm.get(), &LocalizeViewModel::rowsReplaced, [this](const QUuid &group) {
            for (const FileGroupPtr &g : m_vm->fileGroups(m_vm->selectProj.value())) {
                if (g->uuid != group)
                    continue;
                m_events.append(QStringLiteral("  (rows of %1 replaced)").arg(g->name));
                // As the window does: once no row shown before is left, the undo steps of the
                // old rows no longer apply.
                if (!m_rowsBefore.isEmpty() && !g->valueSets.isEmpty()
                    && std::none_of(g->valueSets.cbegin(), g->valueSets.cend(),
                                    [this](const FileValueSetPtr &row) { return m_rowsBefore.contains(row->uuid); }))
                    m_removed.remove(g->name);
            }
        });
        QObject::connect(m_vm.get(), &LocalizeViewModel::saveConflictFound,
                         [this](const QString &, const QString &path, const QStringList &keys) {
                             m_events.append(QStringLiteral("  (asked about %1 of %2)").arg(keys.join(u','), path.section(u'/', -2)));
                         });
        // The typing during a language change meets its writes.
        if (flakyDisk)
            m_io->writer(format.type)->setSlowLanguageChanges(80);
        if (format.resources) {
            m_vm->appendProject(resourceProject(format.type, m_root, {m_root + u'/' + QString::fromUtf8(format.resources)}));
        } else {
            m_vm->appendProject(std::make_shared<LocalizeProject>(
                QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("Shop"), format.type,
                m_root + QStringLiteral("/Shop.xcodeproj"), m_root, QList<LocalizePath>{}, std::nullopt));
        }
        select(0);
        EXPECT_EQ(group() ? group()->valueSets.size() : 0, 5) << "the fixture's rows did not load";
    }

    QString path(const QString &group, Language language) const
    {
        return m_root + u'/' + m_format.relativePath(group, language);
    }

    void select(int index)
    {
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            if (group->name == m_format.groups[index]) {
                m_vm->setSelectGroup(group);
                settle();
            }
        }
    }
    FileGroupPtr group() const { return m_vm->selectGroup(); }
    FileGroupPtr groupWithId(const QUuid &id) const
    {
        for (const FileGroupPtr &g : m_vm->fileGroups(m_vm->selectProj.value())) {
            if (g->uuid == id)
                return g;
        }
        return {};
    }

    void settle() { EXPECT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value(); }, 20000)); }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    // One random step; its name, for the trace. The window's thread must not spin through it.
    QString step()
    {
        test::PostedCalls calls;
        QElapsedTimer clock;
        clock.start();
        m_rowsBefore.clear();
        for (const FileValueSetPtr &row : std::as_const(group()->valueSets))
            m_rowsBefore.insert(row->uuid);
        // The step first: what happened during it is in the events afterwards.
        QString name = randomStep();
        name += m_events.join(QString());
        m_events.clear();
        settleRaces();
        takeInOutsideValues();
        // A wait that polls posts ten calls a millisecond; the session's own are far fewer.
        m_maxCallsPerStep = std::max<qint64>(m_maxCallsPerStep, calls.count - 2 * clock.elapsed());
        return name;
    }

    QString randomStep()
    {
        const FileGroupPtr g = group();
        if (m_removeWhileFull && pick(6) == 0)
            return removeWhileAFileIsFull();
        const int roll = pick(m_steps);
        if (roll < 35 && !g->valueSets.isEmpty()) {
            const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
            const Language language = kLanguages[pick(2)];
            const QString texts[] = {QString(), QStringLiteral("typed %1").arg(++m_counter), cellValue(*row, language),
                                     language.code() + u' ' + row->key};
            const QString text = texts[pick(4)];
            if (m_vm->setValue(text, row, language.code()).isApplied())
                userChanged(g, row->key, language, text);
            return QStringLiteral("set %1 %2 to '%3'").arg(row->key, language.code(), text);
        }
        if (roll < 45 && !g->valueSets.isEmpty()) {
            const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
            if (m_vm->removeValueSets({row}).isApplied()) {
                m_removed[g->name].append(row);
                for (const Language &language : kLanguages)
                    userChanged(g, row->key, language, std::nullopt);
            }
            return QStringLiteral("remove %1").arg(row->key);
        }
        if (roll < 55 && !m_removed[g->name].isEmpty()) {
            const FileValueSetPtr row = m_removed[g->name].takeLast();
            if (m_vm->addValueSets({row}).isApplied()) {
                // Its removal is taken back: removed again, it is an ordinary removal.
                m_removedWhileFull.remove(row->uuid);
                for (const Language &language : kLanguages)
                    userChanged(g, row->key, language, cellValue(*row, language));
            }
            return QStringLiteral("put back %1").arg(row->key);
        }
        if (roll < 65 && m_outsideChanges)
            return changeOutside();
        if (roll < 70 && m_flakyDisk)
            return flakeDisk();
        if (roll < 75 && m_flakyDisk) {
            // Delays end and slow writes start; the session goes on while they run.
            runUntil([] { return false; }, 30);
            return QStringLiteral("a moment passes");
        }
        if (roll < 80) {
            save();
            return QStringLiteral("save");
        }
        if (roll < 87) {
            // Rows read again are new objects: the removed ones can no longer be put back.
            m_removed.clear();
            const int index = pick(2);
            select(index);
            return QStringLiteral("select %1").arg(m_format.groups[index]);
        }
        if (roll < 93) {
            m_removed.clear();
            m_vm->loadValueSets(g, true);
            settle();
            answerAll();
            return QStringLiteral("refresh");
        }
        m_removed.clear();
        const bool add = !g->file(Language::french());
        // Beside the French change: another asked right after it (Italian, or French back), a
        // French file already there when it is added, or a quit from the event loop while the
        // writer holds the change.
        enum class Beside { nothing, italianToo, reverseToo, fileThere, quitWhileHeld };
        const Beside beside = std::array{Beside::nothing, Beside::nothing, Beside::nothing, Beside::italianToo,
                                         Beside::reverseToo, Beside::fileThere, Beside::quitWhileHeld}[pick(7)];
        auto done = std::make_shared<bool>(false);
        auto finish = [done](const std::expected<void, Error> &) { *done = true; };
        auto secondDone = std::make_shared<bool>(beside != Beside::italianToo && beside != Beside::reverseToo);
        auto secondFinish = [secondDone](const std::expected<void, Error> &) { *secondDone = true; };
        const QString before = m_flakyDisk && pick(2) == 0 ? endAWriteUnreported(g) : QString();
        QString besides;
        QList<std::pair<QString, QString>> placed;
        if (beside == Beside::fileThere && add) {
            // A save failed just before: the rule keeps the rows over the change's reread, and
            // the file is read into the rows kept.
            besides = failASave(g) + placeFrenchFile(g, placed);
        }
        test::RecordingWriter &writer = *m_io->writer(m_format.type);
        if (beside == Beside::quitWhileHeld)
            writer.holdLanguageChanges();
        if (add)
            m_vm->addLanguage(Language::french(), finish);
        else
            m_vm->removeLanguage(Language::french(), finish);
        if (beside == Beside::italianToo) {
            const bool addItalian = !g->file(Language::italian());
            if (addItalian)
                m_vm->addLanguage(Language::italian(), secondFinish);
            else
                m_vm->removeLanguage(Language::italian(), secondFinish);
            besides = addItalian ? QStringLiteral(", then add Italian") : QStringLiteral(", then remove Italian");
        } else if (beside == Beside::reverseToo) {
            if (add)
                m_vm->removeLanguage(Language::french(), secondFinish);
            else
                m_vm->addLanguage(Language::french(), secondFinish);
            besides = add ? QStringLiteral(", then remove it") : QStringLiteral(", then add it back");
        }
        // The menu shows what was asked at once.
        m_vm->updateSupportLangs();
        const bool frenchShown = m_vm->supportLangs.value().contains(Language::french());
        const bool frenchAsked = beside == Beside::reverseToo ? !add : add;
        if (*done && *secondDone) {
            // Refused at once (a question open): the menu shows what the groups have.
        } else if (!*done) {
            EXPECT_EQ(frenchShown, frenchAsked) << "the menu does not show the change asked";
        }
        if (beside == Beside::quitWhileHeld)
            besides = quitWhileChangeHeld(*done);
        // On a flaky disk the user goes on typing while the change runs.
        QStringList typed;
        for (int k = m_flakyDisk && m_typeDuringLanguageChanges ? pick(3) : 0; k > 0 && !g->valueSets.isEmpty(); --k) {
            const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
            const Language language = kLanguages[pick(2)];
            const QString text = QStringLiteral("typed %1").arg(++m_counter);
            // Onto a slow disk: its write is still on its way when the change reads the groups again.
            m_io->writer(m_format.type)->setSlow(path(g->name, language), 150);
            takeInOutsideValues();
            if (m_vm->setValue(text, row, language.code()).isApplied()) {
                userChanged(g, row->key, language, text);
                typed.append(QStringLiteral(", meanwhile set %1 %2 to '%3'").arg(row->key, language.code(), text));
            }
        }
        if (!add && !*done) // not refused at once (a question open)
            typed.append(typeIntoRemovedLanguage(g));
        if (pick(4) == 0)
            typed.append(quitDuringChange(*done));
        // A question its own saves find is answered first; then the change runs.
        EXPECT_TRUE(runUntil([&] { return (*done || m_vm->hasHeldSaves()) && !m_vm->isLoadingValueSets.value(); }, 20000));
        answerAll();
        EXPECT_TRUE(runUntil([&] { return *done && *secondDone && !m_vm->isLoadingValueSets.value(); }, 20000));
        answerAll();
        // The file's entries show in the new column, whether the rows were read again or kept.
        if (!placed.isEmpty() && group()->file(Language::french())) {
            for (const auto &[key, value] : std::as_const(placed)) {
                const bool shown = std::any_of(group()->valueSets.cbegin(), group()->valueSets.cend(),
                                               [&](const FileValueSetPtr &row) {
                                                   return row->key == key && cellValue(*row, Language::french()) == value;
                                               });
                EXPECT_TRUE(shown) << "the French file's " << key.toStdString() << " is not shown";
            }
        }
        // A French file placed for an add that was refused (a question open) is no file of the
        // group: the other program takes it away again.
        if (!besides.isEmpty() && beside == Beside::fileThere && !group()->file(Language::french()))
            QFile::remove(path(g->name, Language::french()));
        // The groups, the menu and the disk agree.
        m_vm->updateSupportLangs();
        for (const Language &language : {Language::french(), Language::italian()}) {
            EXPECT_EQ(bool(group()->file(language)), m_vm->supportLangs.value().contains(language))
                << "the menu and the group differ on " << language.code().toStdString();
            EXPECT_EQ(bool(group()->file(language)), QFile::exists(path(group()->name, language)))
                << "the group and the disk differ on " << language.code().toStdString();
        }
        if (group()->file(Language::french()))
            typed.append(typeIntoNewLanguage());
        return before + (add ? QStringLiteral("add French") : QStringLiteral("remove French")) + besides
               + typed.join(QString());
    }

    // The disk of one of the group's files is full and the user's edit of it fails to save: it
    // stays marked, told once.
    QString failASave(const FileGroupPtr &g)
    {
        if (g->valueSets.isEmpty())
            return {};
        const Language language = kLanguages[pick(2)];
        const QString file = path(g->name, language);
        m_failing.insert(file);
        m_fullOnPurpose.insert(file);
        m_io->writer(m_format.type)->setFailing(file, true);
        const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
        const QString text = QStringLiteral("typed %1").arg(++m_counter);
        takeInOutsideValues();
        if (!m_vm->setValue(text, row, language.code()).isApplied())
            return {};
        userChanged(g, row->key, language, text);
        save();
        return QStringLiteral("disk full for %1, set %2 %3 to '%4', save; then ")
            .arg(file.section(u'/', -2), row->key, language.code(), text);
    }

    // Another program left a French file with entries where the language's file of the group
    // goes (a pull, a stray file): adding French reads it. `placed`: its entries.
    QString placeFrenchFile(const FileGroupPtr &g, QList<std::pair<QString, QString>> &placed)
    {
        const QString file = path(g->name, Language::french());
        if (QFile::exists(file))
            return {};
        QList<std::pair<QString, QString>> entries;
        if (!g->valueSets.isEmpty())
            entries.append({g->valueSets[pick(int(g->valueSets.size()))]->key, QStringLiteral("déjà %1").arg(++m_counter)});
        const int only = ++m_counter;
        entries.append({g->name.section(u'.', 0, 0) + QStringLiteral("_fr_%1").arg(only),
                        QStringLiteral("seulement %1").arg(only)});
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeAsAnotherProgram(file, m_format.render(entries));
        placed = entries;
        return QStringLiteral(" (a French file already there)");
    }

    // The program quits from the event loop while the writer holds the change: the quit's wait
    // says what it waits for and ends only once the change has.
    QString quitWhileChangeHeld(const bool &done)
    {
        test::RecordingWriter &writer = *m_io->writer(m_format.type);
        auto written = std::make_shared<bool>(false);
        m_vm->flushPendingSavesInEventLoop([written] { *written = true; });
        const bool held = runUntil([&] { return writer.languageChangesWaiting() == 1 || done || m_vm->hasHeldSaves(); },
                                   5000)
                          && writer.languageChangesWaiting() == 1;
        if (held) {
            runUntil([] { return false; }, 30);
            EXPECT_FALSE(*written) << "the quit's wait ended while the change was held at its writer";
            EXPECT_FALSE(m_vm->languageChangesUnderWay().isEmpty()) << "the quit could not say what it waits for";
        }
        writer.releaseLanguageChanges();
        EXPECT_TRUE(runUntil([&] { return (done && *written) || m_vm->hasHeldSaves(); }, 20000))
            << "the quit's wait did not end after the change";
        EXPECT_TRUE(!*written || done || m_vm->hasHeldSaves()) << "the quit's wait ended before the change";
        return held ? QStringLiteral(", quit from the event loop while the writer held it") : QString();
    }

    // One language's disk is full when the user removes a row, and another program changes the
    // row's entry in the other language's file: that file's save asks about it. The full disk's
    // file never lost the entry; taking the other file's value puts the row back with it.
    QString removeWhileAFileIsFull()
    {
        const FileGroupPtr g = group();
        if (g->valueSets.isEmpty())
            return QStringLiteral("nothing to remove");
        const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
        const int full = pick(2);
        const Language failing = kLanguages[full], other = kLanguages[1 - full];
        const QString failingPath = path(g->name, failing);
        m_failing.insert(failingPath);
        m_io->writer(m_format.type)->setFailing(failingPath, true);
        const QString value = cellValue(*row, failing);
        if (!m_vm->removeValueSets({row}).isApplied())
            return QStringLiteral("disk full for %1, remove %2 refused").arg(failingPath.section(u'/', -2), row->key);
        m_removed[g->name].append(row);
        for (const Language &language : kLanguages)
            userChanged(g, row->key, language, std::nullopt);
        m_removedWhileFull[row->uuid] = {failingPath, failing, value, m_roomGiven.value(failingPath)};
        m_lastEdit = {path(g->name, other), row->key};
        return QStringLiteral("disk full for %1, remove %2, ").arg(failingPath.section(u'/', -2), row->key)
               + changeOutside(true);
    }

    // After taking a file's values put removed rows back: a row removed while another file's
    // disk was full, full ever since, shows that file's value as it was (the removal never
    // reached it), unless another program changed that entry meanwhile. What the row shows in
    // the other files is what the user wants there now: the removal is taken back in them.
    // `shownBefore`: rows the table showed before the answer (the user put them back): the
    // answer leaves them as the user has them.
    void tookTheFilesValues(const LocalizeViewModel::HeldSave &held, const QSet<QUuid> &shownBefore)
    {
        settleRaces();
        // The question may be about a group other than the one shown.
        const FileGroupPtr g = groupWithId(held.group);
        for (const FileValueSetPtr &row : held.removedRows) {
            if (!g || !g->valueSets.contains(row) || shownBefore.contains(row->uuid))
                continue;
            const auto removed = m_removedWhileFull.find(row->uuid);
            if (removed != m_removedWhileFull.end() && removed->language != held.language) {
                const bool fullSince =
                    m_failing.contains(removed->path) && m_roomGiven.value(removed->path) == removed->roomGiven;
                if (fullSince && !m_changedOutside.count({removed->path, row->key})) {
                    EXPECT_EQ(cellValue(*row, removed->language).toStdString(), removed->value.toStdString())
                        << "row " << row->key.toStdString() << " put back without what "
                        << removed->path.toStdString() << " still holds";
                }
            }
            const auto lastEdit = m_lastEdit;
            for (const Language &language : kLanguages) {
                if (language != held.language)
                    userChanged(g, row->key, language, cellValue(*row, language));
            }
            m_lastEdit = lastEdit;
        }
    }

    // A write of one of the group's files ends on the writer's thread, its report not yet run,
    // with a save of a later edit deferred to that report: the language change starts then.
    QString endAWriteUnreported(const FileGroupPtr &g)
    {
        if (g->valueSets.isEmpty())
            return {};
        const Language language = kLanguages[pick(2)];
        const QString file = path(g->name, language);
        test::RecordingWriter &writer = *m_io->writer(m_format.type);
        const int written = writer.countFor(file);
        writer.hold(file);
        // The deferred save's write then outlasts the change's own work.
        writer.setSlow(file, 200);
        QStringList typed;
        auto edit = [&] {
            const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
            const QString text = QStringLiteral("typed %1").arg(++m_counter);
            // Reports ran during the waits: the user types over what the table shows now.
            takeInOutsideValues();
            if (!m_vm->setValue(text, row, language.code()).isApplied())
                return false;
            userChanged(g, row->key, language, text);
            typed.append(QStringLiteral("set %1 %2 to '%3', ").arg(row->key, language.code(), text));
            return true;
        };
        const bool held = edit() && runUntil([&] { return writer.waitingAt(file) == 1; }, 2000);
        if (held) {
            edit();
            runUntil([] { return false; }, 40); // its delay ends: deferred to the held write's report
        }
        writer.release(file);
        if (!held)
            return {};
        QElapsedTimer clock;
        clock.start();
        while (writer.countFor(file) == written && clock.elapsed() < 5000)
            std::this_thread::yield();
        return typed.join(QString()) + QStringLiteral("a write of %1 ends, unreported; then ").arg(file.section(u'/', -2));
    }

    // The user types into the column of the language whose removal was asked for: no cell of it
    // takes the edit.
    QString typeIntoRemovedLanguage(const FileGroupPtr &g)
    {
        if (g->valueSets.isEmpty() || !g->file(Language::french()))
            return {};
        const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
        const QString text = QStringLiteral("typed %1").arg(++m_counter);
        EXPECT_FALSE(m_vm->setValue(text, row, Language::french().code()).isApplied())
            << "a cell of a language being removed took an edit";
        return QStringLiteral(", meanwhile tried to set %1 fr").arg(row->key);
    }

    // The user types into the new language's column once it shows.
    QString typeIntoNewLanguage()
    {
        const FileGroupPtr g = group();
        if (g->valueSets.isEmpty() || !g->file(Language::french()))
            return {};
        const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
        const QString text = QStringLiteral("typed %1").arg(++m_counter);
        if (!m_vm->setValue(text, row, Language::french().code()).isApplied())
            return {};
        return QStringLiteral(", then set %1 fr to '%2'").arg(row->key, text);
    }

    // The program quits while the change runs: the quit's save waits for it, unless it waits for
    // the answer to a question (the quit asks that one with its own).
    QString quitDuringChange(const bool &done)
    {
        m_vm->flushPendingSavesBlocking();
        EXPECT_TRUE(done || m_vm->hasHeldSaves()) << "the quit did not wait for the language change";
        return QStringLiteral(", quit meanwhile");
    }

    // The languages whose files the selected group has: those of the fixture, French and Italian.
    QList<Language> shownLanguages() const
    {
        QList<Language> languages = kLanguages;
        if (group()->file(Language::french()))
            languages.append(Language::french());
        if (group()->file(Language::italian()))
            languages.append(Language::italian());
        return languages;
    }

    // Another program sets an entry of one file to a new value, or adds one the file lacks:
    // one it was read with (its row removed, or its value emptied here) or a new one.
    /// `lastEditedForSure`: the entry the user changed last.
    QString changeOutside(bool lastEditedForSure = false)
    {
        // Often the entry the user changed last: its write may be on its way.
        const bool lastEdited = lastEditedForSure || (!m_lastEdit.first.isEmpty() && pick(2) == 0);
        const int group = pick(2);
        const QString file = lastEdited ? m_lastEdit.first : path(m_format.groups[group], kLanguages[pick(2)]);
        // A write begun between this program's read and its replacement of the file cannot
        // see the change, nor can this program see the write's. Nor can a write already running
        // at the read: it may replace the file after the read and end before the replacement.
        const int writesBefore = m_io->writer(m_format.type)->writesStarted(file);
        const bool writingAtRead = m_io->writer(m_format.type)->isWriting(file);
        QList<std::pair<QString, QString>> entries = m_format.parse(readFileBytes(file));
        const QString value = QStringLiteral("outside %1").arg(++m_counter);
        const bool adding = !lastEdited && (entries.isEmpty() || pick(4) == 0);
        if (adding) {
            const QString base = m_format.groups[group].section(u'.', 0, 0) + u'_';
            QStringList missing;
            for (int k = 0; k < 5; ++k) {
                if (std::none_of(entries.cbegin(), entries.cend(), [&](const auto &e) { return e.first == base + QString::number(k); }))
                    missing.append(base + QString::number(k));
            }
            const QString key = missing.isEmpty() || pick(3) == 0 ? base + QString::number(10 + m_counter)
                                                                  : missing[pick(int(missing.size()))];
            entries.append({key, QString()});
        }
        if (entries.isEmpty())
            return QStringLiteral("nothing to change outside");
        qsizetype at = adding ? entries.size() - 1 : pick(int(entries.size()));
        for (qsizetype i = 0; lastEdited && i < entries.size(); ++i) {
            if (entries[i].first == m_lastEdit.second)
                at = i;
        }
        auto &entry = entries[at];
        const QString key = entry.first;
        const QString before = entry.second;
        entry.second = value;
        // Made while a write replaces the file: that write cannot see it, and may write over it.
        auto raced = [&] {
            return writingAtRead || m_io->writer(m_format.type)->isWriting(file)
                   || m_io->writer(m_format.type)->writesStarted(file) != writesBefore;
        };
        if (raced() || m_raced.count({file, key})) {
            writeAsAnotherProgram(file, m_format.render(entries));
            m_changedOutside.insert({file, key});
            m_raced.insert({file, key});
            m_mustAsk.erase({file, key});
            m_outsidePending.erase({file, key});
            racedWithAWrite(file, entries, writesBefore - (writingAtRead ? 1 : 0));
            return QStringLiteral("outside, during a write: %1 of %2 to '%3'").arg(key, file.section(u'/', -2), value);
        }
        auto &pending = m_outsidePending[{file, key}];
        if (pending.value.isNull())
            pending.before = before;
        pending.value = value;
        // The user changed the entry since it was read and that change is not on disk: the next
        // save of the file must ask.
        if (const auto shown = tableValue(file, key); shown && *shown != pending.before && *shown != value)
            m_mustAsk.insert({file, key});
        writeAsAnotherProgram(file, m_format.render(entries));
        m_changedOutside.insert({file, key});
        if (raced()) {
            m_raced.insert({file, key});
            m_mustAsk.erase({file, key});
            m_outsidePending.erase({file, key});
            racedWithAWrite(file, entries, writesBefore - (writingAtRead ? 1 : 0));
            return QStringLiteral("outside, as a write began: %1 of %2 to '%3'").arg(key, file.section(u'/', -2), value);
        }
        return QStringLiteral("outside: %1 of %2 to '%3'").arg(key, file.section(u'/', -2), value);
    }

    // Another program replaced `file` with `entries` while a write of it ran: whichever of the two
    // replaced the file last took back what the other wrote, the user's values the write had just
    // put there among them. No program could see that, so nothing is owed for the entries where
    // the table and that program's file now differ, nor where the writes that raced it (the
    // writer's `firstWrite`th on) and that file differ: the table may have changed since those
    // writes took their rows (a row put back while a write of its removal ran).
    void racedWithAWrite(const QString &file, const QList<std::pair<QString, QString>> &entries, int firstWrite)
    {
        m_races.append({file, entries, firstWrite, m_io->writer(m_format.type)->writesStarted(file)});
        settleRaces();
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            for (const Language &language : kLanguages) {
                if (path(group->name, language) != file)
                    continue;
                for (const FileValueSetPtr &row : group->valueSets) {
                    QString theirs;
                    for (const auto &[key, value] : entries) {
                        if (key == row->key)
                            theirs = value;
                    }
                    if (cellValue(*row, language) == theirs)
                        continue;
                    const std::pair<QString, QString> entry{file, row->key};
                    m_raced.insert(entry);
                    m_changedOutside.insert(entry);
                    m_mustAsk.erase(entry);
                    m_outsidePending.erase(entry);
                }
            }
        }
    }

    // Entries where a write that raced another program's and that program's file differ, once
    // the write has ended.
    void settleRaces()
    {
        for (auto race = m_races.begin(); race != m_races.end();) {
            for (; race->next < race->end; ++race->next) {
                const auto written = m_io->writer(m_format.type)->writtenBy(race->file, race->next);
                if (!written)
                    break;
                if (!*written)
                    continue;
                // Key -> the write's value and that program's ("" where one has none).
                std::map<QString, std::pair<QString, QString>> both;
                for (const auto &[key, value] : m_format.parse(**written))
                    both[key].first = value;
                for (const auto &[key, value] : race->entries)
                    both[key].second = value;
                for (const auto &[key, values] : both) {
                    if (values.first == values.second)
                        continue;
                    const std::pair<QString, QString> entry{race->file, key};
                    m_raced.insert(entry);
                    m_changedOutside.insert(entry);
                    m_mustAsk.erase(entry);
                    m_outsidePending.erase(entry);
                }
            }
            race = race->next < race->end ? std::next(race) : m_races.erase(race);
        }
    }

    // Whole or not at all, as an editor or version control replaces a file: a write in two
    // steps (emptied, then filled) lets a save read it empty in between, a race no program can
    // see, whose outcome the oracle cannot tell.
    void writeAsAnotherProgram(const QString &file, const QByteArray &bytes)
    {
        const QString next = m_home.path() + QStringLiteral("/another-program.tmp");
        ASSERT_TRUE(writeFileBytes(next, bytes));
        ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()), 0);
    }

    // The disk of one file fails for a while, gets room again, or is slow.
    QString flakeDisk()
    {
        const QString file = path(m_format.groups[pick(2)], kLanguages[pick(2)]);
        switch (pick(3)) {
        case 0:
            m_failing.insert(file);
            m_io->writer(m_format.type)->setFailing(file, true);
            return QStringLiteral("disk full for %1").arg(file.section(u'/', -2));
        case 1:
            m_failing.remove(file);
            ++m_roomGiven[file];
            m_io->writer(m_format.type)->setFailing(file, false);
            return QStringLiteral("disk has room for %1").arg(file.section(u'/', -2));
        default: {
            const int ms = 50 + pick(350);
            m_io->writer(m_format.type)->setSlow(file, ms);
            return QStringLiteral("writes of %1 take %2 ms").arg(file.section(u'/', -2)).arg(ms);
        }
        }
    }
    // The disk is sound again.
    void mendDisk()
    {
        m_failing.clear();
        for (const QString &group : m_format.groups) {
            for (const Language &language : kLanguages) {
                m_io->writer(m_format.type)->setFailing(path(group, language), false);
                m_io->writer(m_format.type)->setSlow(path(group, language), 0);
            }
        }
    }

    // What the loaded rows of `file`'s group hold for `key` in its language: none when the
    // group is not loaded; "" when the row is gone.
    std::optional<QString> tableValue(const QString &file, const QString &key) const
    {
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            if (group->status == LocalizableStatus::unloaded)
                continue;
            for (const Language &language : kLanguages) {
                if (path(group->name, language) != file)
                    continue;
                for (const FileValueSetPtr &row : group->valueSets) {
                    if (row->key == key)
                        return cellValue(*row, language);
                }
                return QString();
            }
        }
        return std::nullopt;
    }
    // The user set `key`'s cell of `language` in `group` (none: removed the row).
    void userChanged(const FileGroupPtr &group, const QString &key, Language language, std::optional<QString> text)
    {
        const std::pair<QString, QString> entry{path(group->name, language), key};
        m_lastEdit = entry;
        const auto pending = m_outsidePending.find(entry);
        if (pending == m_outsidePending.end() || m_raced.count(entry))
            return;
        // Another program changed it since it was last read: the save must ask, unless the user
        // now wants what the file was read with, or what the other program wrote.
        const QString wanted = text.value_or(QString());
        if (wanted == pending->second.before || wanted == pending->second.value)
            m_mustAsk.erase(entry);
        else
            m_mustAsk.insert(entry);
    }
    // Entries whose rows show what another program wrote have been read since.
    void takeInOutsideValues()
    {
        for (auto it = m_outsidePending.begin(); it != m_outsidePending.end();) {
            const auto shown = tableValue(it->first.first, it->first.second);
            if (shown && *shown == it->second.value && !m_mustAsk.count(it->first))
                it = m_outsidePending.erase(it);
            else
                ++it;
        }
    }

    // Nothing waits to be written but what a question holds or a full disk refuses.
    bool savesSettled() const
    {
        if (m_vm->hasHeldSaves() || !m_vm->hasPendingSaves())
            return true;
        const QStringList marked = m_vm->dirtyFilesUUids();
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            for (const FilePtr &file : group->files) {
                if (marked.contains(file->uuid) && !m_failing.contains(file->path))
                    return false;
            }
        }
        return !marked.isEmpty();
    }

    // Writes what waits, and answers the questions (a random answer each) until none is left.
    void save()
    {
        m_vm->flushPendingSavesBlocking();
        EXPECT_TRUE(runUntil([&] { return savesSettled(); }, 20000));
        answerAll();
    }
    void answerAll()
    {
        for (int round = 0; round < 20 && m_vm->hasHeldSaves(); ++round) {
            for (const LocalizeViewModel::HeldSave &held : m_vm->heldSaves()) {
                const bool mine = m_keepMineOnly || pick(2) == 0;
                // Taking the file's values answers for whatever another program wrote since.
                if (!mine) {
                    for (const QString &key : held.keys)
                        m_mustAsk.erase({held.path, key});
                }
                QSet<QUuid> shownBefore;
                if (const FileGroupPtr g = groupWithId(held.group)) {
                    for (const FileValueSetPtr &row : std::as_const(g->valueSets))
                        shownBefore.insert(row->uuid);
                }
                m_vm->resolveConflicts(held.fileUuid, mine);
                if (!mine)
                    tookTheFilesValues(held, shownBefore);
            }
            m_vm->flushPendingSavesBlocking();
            EXPECT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value() && savesSettled(); }, 20000));
        }
        EXPECT_FALSE(m_vm->hasHeldSaves());
    }

    // Every file of the selected group saved once more, so that each change made outside is met.
    // A group without rows has nothing to save: the user reads it again to see what others added.
    void touchEveryFile()
    {
        const FileGroupPtr g = group();
        bool touchedEvery = true;
        for (const Language &language : kLanguages) {
            bool touched = false;
            for (const FileValueSetPtr &row : g->valueSets) {
                const QString value = cellValue(*row, language);
                if (m_vm->setValue(value + u'!', row, language.code()).isApplied()) {
                    m_vm->setValue(value, row, language.code());
                    touched = true;
                    break;
                }
            }
            touchedEvery = touchedEvery && touched;
        }
        save();
        if (!touchedEvery) {
            m_vm->loadValueSets(g, true);
            settle();
            answerAll();
        }
        // An entry a write found that no row shows has the rows read again.
        EXPECT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value(); }, 20000));
    }

    Values table() const
    {
        Values values;
        const FileGroupPtr g = group();
        for (const FileValueSetPtr &row : g->valueSets) {
            for (const Language &language : shownLanguages()) {
                if (const QString value = cellValue(*row, language); !value.isEmpty())
                    values[row->key][language.code()] = value;
            }
        }
        return values;
    }
    Values files() const
    {
        Values values;
        for (const Language &language : shownLanguages()) {
            for (const auto &[key, value] : m_format.parse(readFileBytes(path(group()->name, language)))) {
                if (!value.isEmpty())
                    values[key][language.code()] = value;
            }
        }
        return values;
    }

    static QString cellValue(const FileValueSet &row, Language language)
    {
        for (const FileLineValuePtr &value : row.values) {
            if (value->language == language)
                return value->value;
        }
        return {};
    }

    TempHome m_home;
    const Format &m_format;
    QString m_root;
    std::mt19937 m_random;
    bool m_outsideChanges;
    bool m_flakyDisk;
    bool m_keepMineOnly = false;
    /// 80: edits, removals, put-backs, saves and outside changes only; 100: every kind of step.
    int m_steps = 100;
    int m_counter = 0;
    QMap<QString, QByteArray> m_asRead;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    std::shared_ptr<test::RecordingFileIO> m_io =
        std::make_shared<test::RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
    std::unique_ptr<LocalizeViewModel> m_vm;
    QHash<QString, QList<FileValueSetPtr>> m_removed;
    /// The rows of the selected group when the step began.
    QSet<QUuid> m_rowsBefore;
    std::set<std::pair<QString, QString>> m_changedOutside;
    QList<std::pair<QString, QString>> m_asked;
    /// Entries another program changed since the table last showed them: the value the file
    /// held before, and the other program's.
    struct Outside {
        QString before;
        QString value;
    };
    std::map<std::pair<QString, QString>, Outside> m_outsidePending;
    /// Entries the user changed that another program changed too: a question is owed.
    std::set<std::pair<QString, QString>> m_mustAsk;
    QStringList m_events;
    /// Typing while the writer adds or removes a language.
    bool m_typeDuringLanguageChanges = true;
    /// Entries another program changed while a write replaced their file: no program could
    /// see that change, so nothing is owed for them.
    std::set<std::pair<QString, QString>> m_raced;
    /// Another program's replacements of a file that raced writes of it still running: its
    /// entries, and the writes, by the order the writer began them, not yet compared.
    struct Race {
        QString file;
        QList<std::pair<QString, QString>> entries;
        int next;
        int end;
    };
    QList<Race> m_races;
    /// The entry the user changed last.
    std::pair<QString, QString> m_lastEdit;
    /// Files whose disk is full now, and how often each got room again.
    QSet<QString> m_failing;
    /// Files whose saves a step made fail: the only ones the user is told of on a sound disk.
    QSet<QString> m_fullOnPurpose;
    QHash<QString, int> m_roomGiven;
    /// Rows removed while a file's disk was full: that file, its language, the row's value in
    /// it, and how often the file had got room by then.
    struct RemovedWhileFull {
        QString path;
        Language language;
        QString value;
        int roomGiven = 0;
    };
    QHash<QUuid, RemovedWhileFull> m_removedWhileFull;
    /// Some steps remove a row while another file's disk is full and have another program
    /// change the row's entry in the other file.
    bool m_removeWhileFull = false;
    /// The most calls posted during one step beyond two per millisecond it took.
    qint64 m_maxCallsPerStep = 0;
};

int sessions(int byDefault = 400)
{
    const int asked = qEnvironmentVariableIntValue("VARNOLT_SESSIONS");
    return asked > 0 ? asked : byDefault;
}

// VARNOLT_FIRST_SESSION: where to start, to replay one session that failed.
int firstSession()
{
    return qEnvironmentVariableIntValue("VARNOLT_FIRST_SESSION");
}

QString describe(const Values &values)
{
    QStringList out;
    for (const auto &[key, cells] : values) {
        for (const auto &[language, value] : cells)
            out.append(key + u' ' + language + QStringLiteral(": ") + value);
    }
    return out.join(u'\n');
}

} // namespace

// With another program changing entries: after the last save (every file met once more, each
// question answered) a fresh read gives the table; every question was about an entry that
// program changed, and every entry the user changed too since it was last read was asked about
// (unless the user took the file's values for it); no step kept the window's thread spinning; on
// a flaky disk, errors stay few, and on a sound one only the saves a step made fail are told of.
void runSessionsWithOutsideChanges(bool flakyDisk, bool removeWhileFull = false)
{
    // Slow writes take their time: fewer sessions by default.
    for (int n = firstSession(); n < sessions(removeWhileFull ? 40 : flakyDisk ? 80 : 400); ++n) {
        const Format &format = *kFormats[n % 3];
        // Failures inside the session's steps name it, for VARNOLT_FIRST_SESSION to replay.
        SCOPED_TRACE("session " + std::to_string(n) + " (" + format.name + ")");
        Session session(format, quint32(n / 3 + 1000) * 7919u + 17u + (flakyDisk ? 5u : 0u) + (removeWhileFull ? 3u : 0u),
                        true, flakyDisk);
        session.m_removeWhileFull = removeWhileFull;
        // Those sessions stay in their group, without refreshes or language changes: the
        // removals, the full disks, the questions and the put-backs meet more often.
        if (removeWhileFull)
            session.m_steps = 80;
        QStringList trace;
        for (int k = 0; k < 24; ++k)
            trace.append(session.step());
        if (flakyDisk) {
            // A quiet moment, the disk still full where it was: a failed save waits for an edit
            // or the user's save, so a file's writes fail at most twice (one on its way, one
            // waiting behind it), never again and again.
            const QList<test::WriteRecord> before = session.m_io->writer(format.type)->records();
            runUntil([] { return false; }, 150);
            const QList<test::WriteRecord> after = session.m_io->writer(format.type)->records();
            QHash<QString, int> failed;
            for (qsizetype i = before.size(); i < after.size(); ++i)
                failed[after[i].path] += after[i].failed ? 1 : 0;
            for (auto it = failed.cbegin(); it != failed.cend(); ++it) {
                EXPECT_LE(*it, 2) << "session " << n << ": writes of " << it.key().toStdString()
                                  << " failed again and again while nothing happened:\n"
                                  << trace.join(u'\n').toStdString();
            }
        }
        session.mendDisk();
        session.m_keepMineOnly = true;
        for (int index = 0; index < 2; ++index) {
            session.select(index);
            session.touchEveryFile();
            session.touchEveryFile();
            const Values table = session.table();
            const Values files = session.files();
            ASSERT_EQ(describe(files).toStdString(), describe(table).toStdString())
                << "session " << n << " (" << format.name << ") in " << format.groups[index].toStdString() << ":\n" << trace.join(u'\n').toStdString();
        }
        // Every write has ended: what each one that raced another program's took back is known.
        session.settleRaces();
        EXPECT_TRUE(session.m_races.isEmpty()) << "a write that raced another program's never ended";
        for (const auto &[path, key] : session.m_asked) {
            EXPECT_TRUE(session.m_changedOutside.count({path, key}))
                << "session " << n << " asked about " << key.toStdString() << " of " << path.toStdString() << ":\n"
                << trace.join(u'\n').toStdString();
        }
        for (const auto &[path, key] : session.m_mustAsk) {
            ADD_FAILURE() << "session " << n << " (" << format.name << ") never asked about " << key.toStdString()
                          << " of " << path.toStdString() << ", changed here and outside:\n"
                          << trace.join(u'\n').toStdString();
        }
        EXPECT_LT(session.m_maxCallsPerStep, 200)
            << "session " << n << ": calls posted in one step:\n" << trace.join(u'\n').toStdString();
        const qsizetype errors = session.m_ui->shownErrors().size();
        if (!flakyDisk) {
            for (const Error &error : session.m_ui->shownErrors()) {
                const QString message = error ? error->message() : QString();
                const bool fullOnPurpose = std::any_of(
                    session.m_fullOnPurpose.cbegin(), session.m_fullOnPurpose.cend(),
                    [&](const QString &file) { return message.startsWith(file.section(u'/', -2) + QStringLiteral(": ")); });
                EXPECT_TRUE(fullOnPurpose) << "session " << n << ": " << message.toStdString() << "\n"
                                           << trace.join(u'\n').toStdString();
            }
        } else {
            // Told once per failed attempt the session made: never a stream of messages.
            EXPECT_LE(errors, 40) << "session " << n << ":\n" << trace.join(u'\n').toStdString();
        }
        if (testing::Test::HasFailure()) {
            // A failure inside a step shows no trace of its own.
            std::fprintf(stderr, "session %d (%s):\n%s\n", n, format.name, qPrintable(trace.join(u'\n')));
            return;
        }
    }
}

TEST(RandomSessions, AFreshReadGivesTheTableAndQuestionsComeOnlyForOutsideChanges)
{
    runSessionsWithOutsideChanges(false);
}

// The same on a disk whose writes fail for a while and are slow, saved by the delay while the
// session goes on: nothing the user meant is lost or written over another program's change.
TEST(RandomSessions, OnAFlakyDiskNothingIsLostAndTheWindowDoesNotSpin)
{
    runSessionsWithOutsideChanges(true);
}

// The same, with rows removed while one language's disk is full and their entries changed
// outside in the other language: taking that file's values puts each row back with what every
// file still holds.
TEST(RandomSessions, OnAFlakyDiskRowsPutBackHoldWhatEachFileStillHolds)
{
    runSessionsWithOutsideChanges(true, true);
}

// Without another program: no question is ever asked, and a session whose edits are all taken
// back (cells set back to what was read, removed rows put back) leaves every file as read.
TEST(RandomSessions, ASessionTakenBackWholeLeavesEveryFileAsRead)
{
    for (int n = firstSession(); n < sessions(); ++n) {
        const Format &format = *kFormats[n % 3];
        Session session(format, quint32(n / 3) * 104729u + 3u, false);
        QStringList trace;
        // Taken back in the group it was made in: no switch, refresh or language change.
        session.m_steps = 80;
        for (int k = 0; k < 16; ++k)
            trace.append(session.step());
        // Everything back: rows put back, every cell as read.
        const FileGroupPtr g = session.group();
        QList<FileValueSetPtr> &removed = session.m_removed[g->name];
        while (!removed.isEmpty())
            session.m_vm->addValueSets({removed.takeLast()});
        for (const FileValueSetPtr &row : g->valueSets) {
            for (const Language &language : kLanguages)
                session.m_vm->setValue(language.code() + u' ' + row->key, row, language.code());
        }
        session.save();
        ASSERT_TRUE(session.m_asked.isEmpty()) << "session " << n << ":\n" << trace.join(u'\n').toStdString();
        // Every file of the project, of every kind, and no other.
        const QMap<QString, QByteArray> now = fileTree(session.m_root);
        EXPECT_EQ(now.keys(), session.m_asRead.keys()) << "session " << n << ":\n" << trace.join(u'\n').toStdString();
        for (auto it = session.m_asRead.cbegin(); it != session.m_asRead.cend(); ++it) {
            EXPECT_EQ(now.value(it.key()).toStdString(), it.value().toStdString())
                << "session " << n << ", " << it.key().toStdString() << ":\n" << trace.join(u'\n').toStdString();
        }
    }
}

// String Catalogs: one file holds every language, and an entry is a plain value or plural
// forms in each. The sessions edit a small catalog while another program rewrites it whole,
// changing values and giving entries another shape (as Xcode's "Vary by plural" does, and back).
namespace {

// The catalog sessions' entries: "greeting" and "title" plain, "items" and "files" plural forms,
// in English and German.
const QStringList kCatalogPlain{QStringLiteral("greeting"), QStringLiteral("title")};
const QStringList kCatalogPlural{QStringLiteral("items"), QStringLiteral("files")};

// The places a catalog localization shows, by row key (the entry key, or it and a form).
QMap<QString, QString> catalogPlaces(const QString &entryKey, const QJsonObject &localization)
{
    QMap<QString, QString> places;
    const QJsonObject plural =
        localization.value(QStringLiteral("variations")).toObject().value(QStringLiteral("plural")).toObject();
    if (!plural.isEmpty()) {
        for (auto form = plural.begin(); form != plural.end(); ++form) {
            places.insert(entryKey + u'.' + form.key(),
                          form->toObject().value(QStringLiteral("stringUnit")).toObject().value(QStringLiteral("value")).toString());
        }
    } else if (localization.contains(QStringLiteral("stringUnit"))) {
        places.insert(entryKey,
                      localization.value(QStringLiteral("stringUnit")).toObject().value(QStringLiteral("value")).toString());
    }
    return places;
}

// What a fresh read of the catalog shows in English and German, without empty values; English
// (the source language) shows an entry's key where it holds no value.
Values catalogValues(const QByteArray &bytes)
{
    Values values;
    const QJsonObject strings = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("strings")).toObject();
    for (auto entry = strings.begin(); entry != strings.end(); ++entry) {
        if (entry.key().isEmpty())
            continue;
        const QJsonObject localizations = entry->toObject().value(QStringLiteral("localizations")).toObject();
        for (const Language &language : kLanguages) {
            const bool source = language == Language::english();
            if (!localizations.contains(language.code())) {
                if (source)
                    values[entry.key()][language.code()] = entry.key();
                continue;
            }
            const QMap<QString, QString> places = catalogPlaces(entry.key(), localizations.value(language.code()).toObject());
            for (auto place = places.begin(); place != places.end(); ++place) {
                const QString value = place->isEmpty() && source ? entry.key() : *place;
                if (!value.isEmpty())
                    values[place.key()][language.code()] = value;
            }
        }
    }
    return values;
}

class CatalogSession {
public:
    CatalogSession(quint32 seed, bool flakyDisk) : m_random(seed), m_typing(seed ^ 0x5bd1e995u), m_flakyDisk(flakyDisk)
    {
        m_root = copyFixture(QStringLiteral("editor/Shapes"), m_home.path());
        m_path = m_root + QStringLiteral("/App/Catalog.xcstrings");
        QJsonObject strings;
        for (const QString &key : kCatalogPlain + kCatalogPlural) {
            QJsonObject localizations;
            for (const Language &language : kLanguages) {
                const QString value = language.code() + u' ' + key;
                localizations.insert(language.code(), kCatalogPlain.contains(key)
                                                          ? catalogUnit(value)
                                                          : catalogPluralForms({{QStringLiteral("one"), value + QStringLiteral(" one")},
                                                                                {QStringLiteral("other"), value}}));
            }
            strings.insert(key, QJsonObject{{QStringLiteral("extractionState"), QStringLiteral("manual")},
                                            {QStringLiteral("localizations"), localizations}});
        }
        writeFileBytes(m_path, xcodeCatalogText(QJsonObject{{QStringLiteral("sourceLanguage"), QStringLiteral("en")},
                                                            {QStringLiteral("strings"), strings},
                                                            {QStringLiteral("version"), QStringLiteral("1.0")}})
                                   + '\n');
        m_vm = std::make_unique<LocalizeViewModel>(editorDependencies(m_home, m_ui, flakyDisk ? 20 : 60000, m_io));
        QObject::connect(m_vm.get(), &LocalizeViewModel::saveConflictFound,
                         [this](const QString &, const QString &, const QStringList &keys) {
                             m_asked += keys;
                             m_events.append(QStringLiteral("  (asked about %1)").arg(keys.join(u',')));
                         });
        // Rows read again are new objects: the window's undo no longer puts the old ones back.
        QObject::connect(m_vm.get(), &LocalizeViewModel::rowsReplaced, [this](const QUuid &) {
            m_events.append(QStringLiteral("  (rows replaced)"));
            m_removed.clear();
        });
        m_vm->appendProject(std::make_shared<LocalizeProject>(
            QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("Shop"), LocalizeProjectType::ios,
            m_root + QStringLiteral("/Shop.xcodeproj"), m_root, QList<LocalizePath>{}, std::nullopt));
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            if (group->name == QStringLiteral("Catalog.xcstrings"))
                m_vm->setSelectGroup(group);
        }
        settle();
        EXPECT_EQ(group() ? group()->valueSets.size() : 0, 6) << "the catalog's rows did not load";
    }

    FileGroupPtr group() const { return m_vm->selectGroup(); }
    void settle() { EXPECT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value(); }, 20000)); }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    static QString entryOf(const QString &rowKey) { return rowKey.section(u'.', 0, 0); }

    QString step()
    {
        QString name = randomStep();
        name += m_events.join(QString());
        m_events.clear();
        return name;
    }

    QString randomStep()
    {
        const FileGroupPtr g = group();
        const int roll = pick(100);
        if (roll < 35 && !g->valueSets.isEmpty()) {
            const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
            const Language language = kLanguages[pick(2)];
            const QString texts[] = {QString(), QStringLiteral("typed %1").arg(++m_counter),
                                     Session::cellValue(*row, language)};
            const QString text = texts[pick(3)];
            if (m_vm->setValue(text, row, language.code()).isApplied()) {
                userChanged(entryOf(row->key), {language});
                m_lastEdited = entryOf(row->key);
                if (text.startsWith(QStringLiteral("typed")))
                    m_mine[{row->key, language.code()}] = text;
                else
                    m_mine.erase({row->key, language.code()});
            }
            return QStringLiteral("set %1 %2 to '%3'").arg(row->key, language.code(), text);
        }
        if (roll < 45 && !g->valueSets.isEmpty()) {
            const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
            if (m_vm->removeValueSets({row}).isApplied()) {
                m_removed.append(row);
                userChanged(entryOf(row->key), kLanguages);
                for (const Language &language : kLanguages)
                    m_mine.erase({row->key, language.code()});
            }
            return QStringLiteral("remove %1").arg(row->key);
        }
        if (roll < 52 && !m_removed.isEmpty()) {
            const FileValueSetPtr row = m_removed.takeLast();
            // Refused, with its reason shown, where another program gave the entry another shape.
            const EditResult back = m_vm->addValueSets({row});
            if (back.isApplied()) {
                userChanged(entryOf(row->key), kLanguages);
            } else {
                ++m_refusals;
                // Never for a cell that is empty: it holds no shape.
                const QString why = back.refusal ? back.refusal->message() : QString();
                for (const FileLineValuePtr &value : row->values) {
                    EXPECT_FALSE(value->value.isEmpty() && why.startsWith(value->language.localizedName()))
                        << "put back " << row->key.toStdString() << " refused for its empty cell: " << why.toStdString();
                }
            }
            return QStringLiteral("put back %1").arg(row->key);
        }
        if (roll < 70)
            return changeOutside();
        if (roll < 75 && m_flakyDisk) {
            const bool failing = pick(2) == 0;
            m_failing = failing;
            m_io->writer(LocalizeProjectType::ios)->setFailing(m_path, failing);
            if (!failing)
                m_io->writer(LocalizeProjectType::ios)->setSlow(m_path, 50 + pick(250));
            return failing ? QStringLiteral("disk full") : QStringLiteral("disk has room, writes slow");
        }
        if (roll < 80 && m_flakyDisk) {
            runUntil([] { return false; }, 30);
            return QStringLiteral("a moment passes");
        }
        if (roll < 92) {
            save();
            return QStringLiteral("save");
        }
        m_removed.clear();
        m_vm->loadValueSets(g, true);
        settle();
        answerAll();
        return QStringLiteral("refresh");
    }

    // The user changed an entry in `languages`: what another program wrote there is theirs to
    // write over, and what they typed before in it may be gone with it.
    void userChanged(const QString &entry, const QList<Language> &languages)
    {
        for (const Language &language : languages)
            m_theirs.erase({entry, language.code()});
    }

    // Another program rewrites the catalog: an entry (often the one edited last) gets a new
    // value or another shape in one language, and often another entry another shape too.
    QString changeOutside()
    {
        const int writesBefore = m_io->writer(LocalizeProjectType::ios)->writesStarted(m_path);
        const bool writingAtRead = m_io->writer(LocalizeProjectType::ios)->isWriting(m_path);
        QJsonObject root = QJsonDocument::fromJson(readFileBytes(m_path)).object();
        if (root.isEmpty())
            return QStringLiteral("nothing to change outside");
        QJsonObject strings = root.value(QStringLiteral("strings")).toObject();
        const QStringList all = kCatalogPlain + kCatalogPlural;
        QStringList done;
        auto change = [&](const QString &entryKey, Language language, bool reshape) {
            QJsonObject entry = strings.value(entryKey).toObject();
            entry.insert(QStringLiteral("extractionState"), QStringLiteral("manual"));
            QJsonObject localizations = entry.value(QStringLiteral("localizations")).toObject();
            QJsonObject localization = localizations.value(language.code()).toObject();
            const QMap<QString, QString> before = catalogPlaces(entryKey, localization);
            const bool plural = !before.isEmpty() && before.firstKey().contains(u'.');
            const QString value = QStringLiteral("outside %1").arg(++m_counter);
            QMap<QString, QString> changed;
            if (before.isEmpty() || (reshape && plural)) {
                localization = catalogUnit(value);
                changed.insert(entryKey, value);
            } else if (reshape) {
                localization = catalogPluralForms({{QStringLiteral("one"), value + QStringLiteral(" one")},
                                                   {QStringLiteral("other"), value}});
                changed.insert(entryKey + QStringLiteral(".one"), value + QStringLiteral(" one"));
                changed.insert(entryKey + QStringLiteral(".other"), value);
            } else {
                const QString place = before.keys()[pick(int(before.size()))];
                changed.insert(place, value);
                if (plural) {
                    QJsonObject variations = localization.value(QStringLiteral("variations")).toObject();
                    QJsonObject forms = variations.value(QStringLiteral("plural")).toObject();
                    forms.insert(place.section(u'.', 1), catalogUnit(value));
                    variations.insert(QStringLiteral("plural"), forms);
                    localization.insert(QStringLiteral("variations"), variations);
                } else {
                    localization = catalogUnit(value);
                }
            }
            localizations.insert(language.code(), localization);
            entry.insert(QStringLiteral("localizations"), localizations);
            strings.insert(entryKey, entry);
            // A new shape replaces what this program wrote there before; a value joins it.
            Theirs &theirs = m_theirs[{entryKey, language.code()}];
            if (before.isEmpty() || reshape)
                theirs.clear();
            for (auto it = changed.begin(); it != changed.end(); ++it)
                theirs.insert(it.key(), *it);
            // What the user typed in it before is the other program's to change.
            for (auto it = m_mine.begin(); it != m_mine.end();) {
                if (entryOf(it->first.first) == entryKey && it->first.second == language.code())
                    it = m_mine.erase(it);
                else
                    ++it;
            }
            m_changedOutside.insert(entryKey);
            done.append(QStringLiteral("%1 %2 %3").arg(reshape ? QStringLiteral("reshaped") : QStringLiteral("set"), entryKey,
                                                        language.code()));
        };
        const QString first = !m_lastEdited.isEmpty() && pick(2) == 0 ? m_lastEdited : all[pick(int(all.size()))];
        change(first, kLanguages[pick(2)], pick(2) == 0);
        if (pick(2) == 0)
            change(all[pick(int(all.size()))], kLanguages[pick(2)], true);
        root.insert(QStringLiteral("strings"), strings);
        const QString next = m_home.path() + QStringLiteral("/another-program.tmp");
        EXPECT_TRUE(writeFileBytes(next, xcodeCatalogText(root) + '\n'));
        EXPECT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_path).constData()), 0);
        // Made while a write replaced the file: no program could see it, nor this one that write.
        // A write running at the read counts too: it may replace the file after the read and end
        // before this replacement.
        const auto writer = m_io->writer(LocalizeProjectType::ios);
        if (writingAtRead || writer->isWriting(m_path) || writer->writesStarted(m_path) != writesBefore) {
            m_theirs.clear();
            m_mine.clear();
            // Its rewrite may also take back what that write had just put there: each entry
            // where it and the table differ now is a change the editor will see.
            const Values rewritten = catalogValues(xcodeCatalogText(root));
            const Values shown = table();
            for (const Values *side : {&rewritten, &shown}) {
                for (const auto &[rowKey, cells] : *side) {
                    const auto there = rewritten.find(rowKey);
                    const auto here = shown.find(rowKey);
                    if (there == rewritten.end() || here == shown.end() || there->second != here->second)
                        m_changedOutside.insert(entryOf(rowKey));
                }
            }
            return QStringLiteral("outside, during a write: ") + done.join(QStringLiteral(", "));
        }
        return QStringLiteral("outside: ") + done.join(QStringLiteral(", "));
    }

    bool savesSettled() const
    {
        return m_vm->hasHeldSaves() || !m_vm->hasPendingSaves() || (m_failing && !m_vm->dirtyFilesUUids().isEmpty());
    }
    // Writes what waits, answers, and lets the rows be read again where a write found entries
    // no row shows.
    void save()
    {
        m_vm->flushPendingSavesBlocking();
        EXPECT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value() && savesSettled(); }, 20000));
        answerAll();
    }
    // While the question is open the user types into a cell of the asked entry, in the asked
    // language, that shows the entry in the other shape: it takes no value (keeping the asked
    // value writes that shape over it), or the value is the user's like any other. Its own
    // random numbers: the session's steps stay those of its seed.
    void typeBesideTheAskedShape(const LocalizeViewModel::HeldSave &held)
    {
        if (held.cells.isEmpty())
            return;
        const auto pickHere = [this](int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_typing); };
        const LocalizeViewModel::HeldSave::Cell &cell = held.cells[pickHere(int(held.cells.size()))];
        FileValueSetPtr asked;
        for (const FileValueSetPtr &row : group()->valueSets) {
            if (row->uuid == cell.row)
                asked = row;
        }
        if (!asked)
            return;
        const QString entry = entryOf(asked->key);
        QList<FileValueSetPtr> others;
        for (const FileValueSetPtr &row : group()->valueSets) {
            if (entryOf(row->key) == entry && (row->key == entry) != (asked->key == entry))
                others.append(row);
        }
        if (others.isEmpty())
            return;
        const FileValueSetPtr row = others[pickHere(int(others.size()))];
        const QString text = QStringLiteral("typed %1 while asked").arg(++m_counter);
        const EditResult typed = m_vm->setValue(text, row, cell.language.code());
        if (!typed.isApplied()) {
            EXPECT_TRUE(typed.refusal) << "typing into " << row->key.toStdString() << " refused without a reason";
            m_events.append(QStringLiteral("  (typing into %1 %2 refused)").arg(row->key, cell.language.code()));
            return;
        }
        m_events.append(QStringLiteral("  (typed into %1 %2 while asked)").arg(row->key, cell.language.code()));
        userChanged(entry, {cell.language});
        m_lastEdited = entry;
        m_mine[{row->key, cell.language.code()}] = text;
    }

    void answerAll()
    {
        for (int round = 0; round < 20 && m_vm->hasHeldSaves(); ++round) {
            for (const LocalizeViewModel::HeldSave &held : m_vm->heldSaves()) {
                if (std::uniform_int_distribution<int>(0, 1)(m_typing) == 0)
                    typeBesideTheAskedShape(held);
                const bool mine = m_keepMineOnly || pick(2) == 0;
                m_events.append(mine ? QStringLiteral("  (kept mine)") : QStringLiteral("  (took the file's)"));
                // The user's values kept: what the other program wrote in those entries goes.
                // Otherwise what the user typed there goes.
                for (const QString &key : held.keys) {
                    if (mine)
                        userChanged(entryOf(key), kLanguages);
                    for (auto it = m_mine.begin(); !mine && it != m_mine.end();) {
                        if (entryOf(it->first.first) == entryOf(key))
                            it = m_mine.erase(it);
                        else
                            ++it;
                    }
                }
                m_vm->resolveConflicts(held.fileUuid, mine);
            }
            m_vm->flushPendingSavesBlocking();
            EXPECT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value() && savesSettled(); }, 20000));
        }
        EXPECT_FALSE(m_vm->hasHeldSaves());
    }

    // Every language's cell changed and changed back, saved, then the rows read again.
    void touchAndRead()
    {
        const FileGroupPtr g = group();
        for (const Language &language : kLanguages) {
            for (const FileValueSetPtr &row : g->valueSets) {
                const QString value = Session::cellValue(*row, language);
                if (m_vm->setValue(value + u'!', row, language.code()).isApplied()) {
                    m_vm->setValue(value, row, language.code());
                    break;
                }
            }
        }
        save();
        m_vm->loadValueSets(g, true);
        settle();
        answerAll();
    }

    Values table() const
    {
        Values values;
        for (const FileValueSetPtr &row : group()->valueSets) {
            for (const Language &language : kLanguages) {
                if (const QString value = Session::cellValue(*row, language); !value.isEmpty())
                    values[row->key][language.code()] = value;
            }
        }
        return values;
    }

    TempHome m_home;
    QString m_root;
    QString m_path;
    std::mt19937 m_random;
    /// What the user types while a question is open.
    std::mt19937 m_typing;
    bool m_flakyDisk;
    bool m_failing = false;
    bool m_keepMineOnly = false;
    int m_counter = 0;
    /// Rows put back and refused, each saying why.
    qsizetype m_refusals = 0;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    std::shared_ptr<test::RecordingFileIO> m_io =
        std::make_shared<test::RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
    std::unique_ptr<LocalizeViewModel> m_vm;
    QList<FileValueSetPtr> m_removed;
    QString m_lastEdited;
    QStringList m_events;
    QStringList m_asked;
    std::set<QString> m_changedOutside;
    /// What the other program wrote that the user has not changed since: by entry and language,
    /// each place it wrote (row key to value). Every one of them must be in the file at the end.
    using Theirs = QMap<QString, QString>;
    std::map<std::pair<QString, QString>, Theirs> m_theirs;
    /// Values the user typed that nothing changed since, by row key and language.
    std::map<std::pair<QString, QString>, QString> m_mine;
};

void runCatalogSessions(bool flakyDisk)
{
    for (int n = firstSession(); n < sessions(flakyDisk ? 60 : 300); ++n) {
        SCOPED_TRACE("catalog session " + std::to_string(n));
        CatalogSession session(quint32(n) * 15485863u + (flakyDisk ? 11u : 7u), flakyDisk);
        QStringList trace;
        for (int k = 0; k < 24; ++k)
            trace.append(session.step());
        session.m_io->writer(LocalizeProjectType::ios)->setFailing(session.m_path, false);
        session.m_io->writer(LocalizeProjectType::ios)->setSlow(session.m_path, 0);
        session.m_failing = false;
        session.m_keepMineOnly = true;
        session.touchAndRead();
        session.touchAndRead();
        const std::string context = "catalog session " + std::to_string(n) + ":\n" + trace.join(u'\n').toStdString()
                                    + "\nfile:\n" + readFileBytes(session.m_path).toStdString();
        const Values file = catalogValues(readFileBytes(session.m_path));
        ASSERT_EQ(describe(file).toStdString(), describe(session.table()).toStdString()) << context;
        // Nothing another program wrote is lost where the user left it alone, or took the file's.
        for (const auto &[place, theirs] : session.m_theirs) {
            for (auto it = theirs.begin(); it != theirs.end(); ++it) {
                const auto row = file.find(it.key());
                const QString now = row != file.end() && row->second.count(place.second) ? row->second.at(place.second) : QString();
                EXPECT_EQ(now.toStdString(), it->toStdString())
                    << "another program's " << it.key().toStdString() << " " << place.second.toStdString()
                    << " is lost; " << context;
            }
        }
        // Nor anything the user typed that nothing changed since.
        for (const auto &[place, typed] : session.m_mine) {
            const auto row = file.find(place.first);
            const QString now = row != file.end() && row->second.count(place.second) ? row->second.at(place.second) : QString();
            EXPECT_EQ(now.toStdString(), typed.toStdString())
                << "the user's " << place.first.toStdString() << " " << place.second.toStdString() << " is lost; " << context;
        }
        for (const QString &key : std::as_const(session.m_asked))
            EXPECT_TRUE(session.m_changedOutside.count(CatalogSession::entryOf(key)))
                << "asked about " << key.toStdString() << "; " << context;
        if (!flakyDisk)
            EXPECT_EQ(session.m_ui->shownErrors().size(), session.m_refusals)
                << session.m_ui->shownErrors().value(0)->message().toStdString() << "\n" << context;
        else
            EXPECT_LE(session.m_ui->shownErrors().size(), 40) << context;
        if (testing::Test::HasFailure())
            return;
    }
}

} // namespace

// String Catalogs, with another program changing values and entries' shapes: after the last
// save and a fresh read, the table is the file; every value that program wrote is in it unless
// the user changed that entry since or kept their own over it; every value the user typed is in
// it unless that program changed the entry since; questions come only for entries it changed.
TEST(RandomSessions, CatalogsKeepWhatEachSideMeantThroughOutsideShapeChanges)
{
    runCatalogSessions(false);
}

TEST(RandomSessions, CatalogsOnAFlakyDiskKeepWhatEachSideMeant)
{
    runCatalogSessions(true);
}
