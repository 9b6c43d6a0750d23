// Seeded random sessions of the view model with the real writers, over a small JSON or Android
// project of two groups: edits, emptied cells, removed rows and rows put back, group switches, refreshes,
// a language added and removed, another program's changes, saves and answers. What the user
// meant is the oracle: a fresh read of the files gives the table; a question comes only for an
// entry another program changed; a session taken back whole leaves every file as read.
// VARNOLT_SESSIONS sets how many sessions run (a few hundred by default), VARNOLT_FIRST_SESSION
// the first one.

#include "editor/localizeviewmodel.h"

#include "support/editorsetup.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <map>
#include <random>

using namespace varnolt;
using namespace varnolt::test;

namespace {

const QStringList kGroups{QStringLiteral("app"), QStringLiteral("other")};
const QList<Language> kLanguages{Language::english(), Language::german()};

// A project format as the sessions use it: where a group's file of a language lies, and its
// entries (key to value, in order) written and read by another program.
struct Format {
    const char *name;
    LocalizeProjectType type;
    const char *resources; // the resource folder, below the project's root
    QString (*relativePath)(const QString &group, Language language);
    QByteArray (*render)(const QList<std::pair<QString, QString>> &entries);
    QList<std::pair<QString, QString>> (*parse)(const QByteArray &bytes);
};

const Format kJson{
    "json", LocalizeProjectType::json, "locales",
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
    "android", LocalizeProjectType::xml, "res",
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

QByteArray fixtureFile(const Format &format, const QString &group, Language language)
{
    QList<std::pair<QString, QString>> entries;
    for (int k = 0; k < 5; ++k) {
        const QString key = group + u'_' + QString::number(k);
        entries.append({key, language.code() + u' ' + key});
    }
    return format.render(entries);
}

// Key -> language code -> value, without empty values and rows left with none.
using Values = std::map<QString, std::map<QString, QString>>;

class Session {
public:
    Session(const Format &format, quint32 seed, bool outsideChanges)
        : m_format(format), m_random(seed), m_outsideChanges(outsideChanges)
    {
        m_root = m_home.path() + QStringLiteral("/project");
        for (const QString &group : kGroups) {
            for (const Language &language : kLanguages)
                writeFileBytes(path(group, language), fixtureFile(format, group, language));
        }
        m_asRead = fileTree(m_root);
        // Saves are the session's own steps.
        m_vm = std::make_unique<LocalizeViewModel>(editorDependencies(m_home, m_ui, 60000));
        QObject::connect(m_vm.get(), &LocalizeViewModel::saveConflictFound,
                         [this](const QString &, const QString &path, const QStringList &keys) {
                             for (const QString &key : keys)
                                 m_asked.append({path, key});
                         });
        m_vm->appendProject(resourceProject(format.type, m_root, {m_root + u'/' + QString::fromUtf8(format.resources)}));
        select(0);
    }

    QString path(const QString &group, Language language) const
    {
        return m_root + u'/' + m_format.relativePath(group, language);
    }

    void select(int index)
    {
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            if (group->name == kGroups[index]) {
                m_vm->setSelectGroup(group);
                settle();
            }
        }
    }
    FileGroupPtr group() const { return m_vm->selectGroup(); }

    void settle() { EXPECT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value(); }, 20000)); }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    // One random step; its name, for the trace.
    QString step()
    {
        const FileGroupPtr g = group();
        const int roll = pick(m_steps);
        if (roll < 35 && !g->valueSets.isEmpty()) {
            const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
            const Language language = kLanguages[pick(2)];
            const QString texts[] = {QString(), QStringLiteral("typed %1").arg(++m_counter), cellValue(*row, language),
                                     language.code() + u' ' + row->key};
            const QString text = texts[pick(4)];
            m_vm->setValue(text, row, language.code());
            return QStringLiteral("set %1 %2 to '%3'").arg(row->key, language.code(), text);
        }
        if (roll < 45 && !g->valueSets.isEmpty()) {
            const FileValueSetPtr row = g->valueSets[pick(int(g->valueSets.size()))];
            if (m_vm->removeValueSets({row}).isApplied())
                m_removed[g->name].append(row);
            return QStringLiteral("remove %1").arg(row->key);
        }
        if (roll < 55 && !m_removed[g->name].isEmpty()) {
            const FileValueSetPtr row = m_removed[g->name].takeLast();
            m_vm->addValueSets({row});
            return QStringLiteral("put back %1").arg(row->key);
        }
        if (roll < 65 && m_outsideChanges)
            return changeOutside();
        if (roll < 80) {
            save();
            return QStringLiteral("save");
        }
        if (roll < 87) {
            // Rows read again are new objects: the removed ones can no longer be put back.
            m_removed.clear();
            const int index = pick(2);
            select(index);
            return QStringLiteral("select %1").arg(kGroups[index]);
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
        bool done = false;
        auto finish = [&done](const std::expected<void, Error> &) { done = true; };
        if (add)
            m_vm->addLanguage(Language::french(), finish);
        else
            m_vm->removeLanguage(Language::french(), finish);
        EXPECT_TRUE(runUntil([&] { return done && !m_vm->isLoadingValueSets.value(); }, 20000));
        answerAll();
        return add ? QStringLiteral("add French") : QStringLiteral("remove French");
    }

    // Another program sets an entry of one file to a new value.
    QString changeOutside()
    {
        const QString file = path(kGroups[pick(2)], kLanguages[pick(2)]);
        QList<std::pair<QString, QString>> entries = m_format.parse(readFileBytes(file));
        if (entries.isEmpty())
            return QStringLiteral("nothing to change outside");
        auto &entry = entries[pick(int(entries.size()))];
        const QString key = entry.first;
        const QString value = QStringLiteral("outside %1").arg(++m_counter);
        entry.second = value;
        writeFileBytes(file, m_format.render(entries));
        m_changedOutside.insert({file, key});
        return QStringLiteral("outside: %1 of %2 to '%3'").arg(key, file.section(u'/', -2), value);
    }

    // Writes what waits, and answers the questions (a random answer each) until none is left.
    void save()
    {
        m_vm->flushPendingSaves();
        EXPECT_TRUE(runUntil([&] { return m_vm->hasHeldSaves() || !m_vm->hasPendingSaves(); }, 20000));
        answerAll();
    }
    void answerAll()
    {
        for (int round = 0; round < 20 && m_vm->hasHeldSaves(); ++round) {
            for (const LocalizeViewModel::HeldSave &held : m_vm->heldSaves())
                m_vm->resolveConflicts(held.fileUuid, m_keepMineOnly || pick(2) == 0);
            m_vm->flushPendingSaves();
            EXPECT_TRUE(runUntil([&] { return !m_vm->isLoadingValueSets.value() && (m_vm->hasHeldSaves() || !m_vm->hasPendingSaves()); },
                                 20000));
        }
        EXPECT_FALSE(m_vm->hasHeldSaves());
    }

    // Every file of the selected group saved once more, so that each change made outside is met.
    void touchEveryFile()
    {
        const FileGroupPtr g = group();
        for (const Language &language : kLanguages) {
            for (const FileValueSetPtr &row : g->valueSets) {
                const QString value = cellValue(*row, language);
                if (m_vm->setValue(value + u'!', row, language.code()).isApplied()) {
                    m_vm->setValue(value, row, language.code());
                    break;
                }
            }
        }
        save();
    }

    Values table() const
    {
        Values values;
        const FileGroupPtr g = group();
        for (const FileValueSetPtr &row : g->valueSets) {
            for (const Language &language : kLanguages) {
                if (const QString value = cellValue(*row, language); !value.isEmpty())
                    values[row->key][language.code()] = value;
            }
        }
        return values;
    }
    Values files() const
    {
        Values values;
        for (const Language &language : kLanguages) {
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
    bool m_keepMineOnly = false;
    /// 80: edits, removals, put-backs, saves and outside changes only; 100: every kind of step.
    int m_steps = 100;
    int m_counter = 0;
    QMap<QString, QByteArray> m_asRead;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    std::unique_ptr<LocalizeViewModel> m_vm;
    QHash<QString, QList<FileValueSetPtr>> m_removed;
    std::set<std::pair<QString, QString>> m_changedOutside;
    QList<std::pair<QString, QString>> m_asked;
};

int sessions()
{
    const int asked = qEnvironmentVariableIntValue("VARNOLT_SESSIONS");
    return asked > 0 ? asked : 400;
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
// question answered) a fresh read gives the table, and every question was about an entry that
// program changed.
TEST(RandomSessions, AFreshReadGivesTheTableAndQuestionsComeOnlyForOutsideChanges)
{
    for (int n = firstSession(); n < sessions(); ++n) {
        const Format &format = n % 2 ? kAndroid : kJson;
        Session session(format, quint32(n / 2 + 1000) * 7919u + 17u, true);
        QStringList trace;
        for (int k = 0; k < 24; ++k)
            trace.append(session.step());
        session.m_keepMineOnly = true;
        for (int index = 0; index < 2; ++index) {
            session.select(index);
            session.touchEveryFile();
            session.touchEveryFile();
            const Values table = session.table();
            const Values files = session.files();
            ASSERT_EQ(describe(files).toStdString(), describe(table).toStdString())
                << "session " << n << " (" << format.name << ") in " << kGroups[index].toStdString() << ":\n" << trace.join(u'\n').toStdString();
        }
        for (const auto &[path, key] : session.m_asked) {
            EXPECT_TRUE(session.m_changedOutside.count({path, key}))
                << "session " << n << " asked about " << key.toStdString() << " of " << path.toStdString() << ":\n"
                << trace.join(u'\n').toStdString();
        }
        EXPECT_TRUE(session.m_ui->shownErrors().isEmpty())
            << "session " << n << ": " << session.m_ui->shownErrors().value(0)->message().toStdString() << "\n"
            << trace.join(u'\n').toStdString();
    }
}

// Without another program: no question is ever asked, and a session whose edits are all taken
// back (cells set back to what was read, removed rows put back) leaves every file as read.
TEST(RandomSessions, ASessionTakenBackWholeLeavesEveryFileAsRead)
{
    for (int n = firstSession(); n < sessions(); ++n) {
        const Format &format = n % 2 ? kAndroid : kJson;
        Session session(format, quint32(n / 2) * 104729u + 3u, false);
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
        const QMap<QString, QByteArray> now = fileTree(session.m_root);
        for (auto it = session.m_asRead.cbegin(); it != session.m_asRead.cend(); ++it) {
            if (!it.key().contains(g->name + QStringLiteral(".json")))
                continue;
            EXPECT_EQ(now.value(it.key()).toStdString(), it.value().toStdString())
                << "session " << n << ", " << it.key().toStdString() << ":\n" << trace.join(u'\n').toStdString();
        }
    }
}
