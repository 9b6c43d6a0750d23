#pragma once

// A small JSON project edited through the view model with the real readers and a writer that
// can hold or fail a write, shared by the tests of edits on their way to disk.

#include "editor/localizeviewmodel.h"

#include "editortestsupport.h"
#include "support/editorsetup.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace varnolt::test {

// Runs the event loop for `ms` milliseconds.
inline void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// A JSON project of two groups, "app" and "other", in English and German, read by the real
// readers and written through a writer that can hold or fail a write.
struct JsonProject {
    test::TempHome home;
    QString root = home.path() + QStringLiteral("/web");
    std::shared_ptr<RecordingUiKitServices> ui = std::make_shared<RecordingUiKitServices>();
    std::shared_ptr<test::RecordingFileIO> io =
        std::make_shared<test::RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
    std::unique_ptr<LocalizeViewModel> vm;
    QStringList asked;   // "path key" of every question
    QStringList deleted; // the path of every "deleted by another program?" question

    explicit JsonProject(int saveDelayMs = 50)
    {
        for (const char *group : {"app", "other"}) {
            for (const char *code : {"en", "de"}) {
                const QString g = QString::fromLatin1(group);
                const QString c = QString::fromLatin1(code);
                writeFileBytes(path(g, c), "{\n  \"" + g.toUtf8() + "_a\": \"" + c.toUtf8() + " a\",\n  \"" + g.toUtf8()
                                               + "_b\": \"" + c.toUtf8() + " b\"\n}\n");
            }
        }
        vm = std::make_unique<LocalizeViewModel>(test::editorDependencies(home, ui, saveDelayMs, io));
        QObject::connect(vm.get(), &LocalizeViewModel::saveConflictFound,
                         [this](const QString &, const QString &path, const QStringList &keys) {
                             for (const QString &key : keys)
                                 asked.append(path + u' ' + key);
                         });
        QObject::connect(vm.get(), &LocalizeViewModel::fileDeletedOutside,
                         [this](const QString &, const QString &path) { deleted.append(path); });
        vm->appendProject(
            test::resourceProject(LocalizeProjectType::json, root, {root + QStringLiteral("/locales")}));
    }
    ~JsonProject()
    {
        // Nothing may stay held when the view model writes its last edits.
        writer().releaseAll();
        writer().setFailing(path(QStringLiteral("app"), QStringLiteral("de")), false);
        writer().setFailing(path(QStringLiteral("other"), QStringLiteral("de")), false);
    }

    QString path(const QString &group, const QString &code) const
    {
        return root + QStringLiteral("/locales/") + code + u'/' + group + QStringLiteral(".json");
    }
    test::RecordingWriter &writer() { return *io->writer(LocalizeProjectType::json); }

    FileGroupPtr select(const QString &name)
    {
        for (const FileGroupPtr &group : vm->fileGroups(vm->selectProj.value())) {
            if (group->name == name) {
                vm->setSelectGroup(group);
                EXPECT_TRUE(runUntil(
                    [&] { return group->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); },
                    10000));
                return group;
            }
        }
        ADD_FAILURE() << "no group " << name.toStdString();
        return nullptr;
    }
    static FileValueSetPtr row(const FileGroupPtr &group, const QString &key)
    {
        for (const FileValueSetPtr &r : group->valueSets) {
            if (r->key == key)
                return r;
        }
        return nullptr;
    }
    static QString cell(const FileGroupPtr &group, const QString &key, Language language)
    {
        const FileValueSetPtr r = row(group, key);
        const auto value = r ? valueFor(r->values, language) : nullptr;
        return value ? value->value : QString();
    }
    int errorsNaming(const QString &fileName) const
    {
        int n = 0;
        for (const Error &error : ui->shownErrors())
            n += error && error->message().contains(fileName) ? 1 : 0;
        return n;
    }
    // "other" selected, and an edit of its German "other_b" that another program changed too:
    // the edit's save finds a question.
    FileGroupPtr editOverAnOutsideChange()
    {
        const FileGroupPtr other = select(QStringLiteral("other"));
        changeOutside(path(QStringLiteral("other"), QStringLiteral("de")), QStringLiteral("other_b"),
                      QStringLiteral("THEIRS"));
        EXPECT_TRUE(vm->setValue(QStringLiteral("MINE"), row(other, QStringLiteral("other_b")), QStringLiteral("de"))
                        .isApplied());
        return other;
    }
    // Another program sets `key` of a file to `value`.
    void changeOutside(const QString &file, const QString &key, const QString &value)
    {
        QByteArray bytes = readFileBytes(file);
        const int at = bytes.indexOf("\"" + key.toUtf8() + "\": \"");
        ASSERT_GE(at, 0);
        const int start = at + key.toUtf8().size() + 5;
        const int end = bytes.indexOf('"', start);
        bytes.replace(start, end - start, value.toUtf8());
        ASSERT_TRUE(writeFileBytes(file, bytes));
    }
};

} // namespace varnolt::test
