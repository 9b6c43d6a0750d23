// A session over an Xcode project of the older style (references that spell their folders, two
// groups of one file name in different folders, a group under a group with a path of its own, a
// region-only folder): a language added, a value typed into each group's new column, every edit
// taken back, the language removed. Each group's file is beside its siblings and holds only its
// own group's values; every byte and folder is back at the end.

#include "editorfixture.h"

#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace varnolt;
using namespace varnolt::test;

namespace {

std::expected<void, Error> changeLanguage(LocalizeViewModel &vm, bool add, Language language)
{
    std::optional<std::expected<void, Error>> result;
    auto done = [&](const std::expected<void, Error> &r) { result = r; };
    if (add)
        vm.addLanguage(language, done);
    else
        vm.removeLanguage(language, done);
    EXPECT_TRUE(runUntil([&] { return result.has_value(); }, 10000));
    return result.value_or(std::unexpected(makeError<SystemError>(QStringLiteral("no answer"))));
}

bool openGroup(LocalizeViewModel &vm, const FileGroupPtr &group)
{
    vm.setSelectGroup(group);
    return runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); },
                    10000);
}

} // namespace

TEST(OlderXcodeProject, ALanguageAddedEditedTakenBackAndRemovedLeavesEveryByte)
{
    EditorFixture fx(QStringLiteral("xcode/Classic"));
    LocalizeViewModel &vm = *fx.installViewModel(20);
    const QString root = fx.root();
    const QMap<QString, QByteArray> before = fileTree(root);
    vm.appendProject(std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                       QStringLiteral("Classic"), LocalizeProjectType::ios,
                                                       root + QStringLiteral("/Classic.xcodeproj"), root,
                                                       QList<LocalizePath>{}, Language::english()));
    const QList<FileGroupPtr> groups = vm.fileGroups(vm.selectProj.value());
    ASSERT_EQ(groups.size(), 5);
    // The region-only folders are read: their columns are there.
    QSet<Language> languages;
    for (const FileGroupPtr &group : groups)
        for (const Language &language : group->languages())
            languages.insert(language);
    EXPECT_TRUE(languages.contains(*Language::fromCode(QStringLiteral("el"))));
    EXPECT_TRUE(languages.contains(*Language::fromCode(QStringLiteral("sk"))));
    ASSERT_TRUE(openGroup(vm, groups.first()));

    const Language vi = *Language::fromCode(QStringLiteral("vi"));
    ASSERT_TRUE(changeLanguage(vm, true, vi).has_value());
    QHash<FileGroupPtr, QString> typed;
    QStringList paths;
    for (const FileGroupPtr &group : groups) {
        const FilePtr file = group->file(vi);
        ASSERT_TRUE(file) << group->name.toStdString();
        // Beside the group's other languages.
        const FilePtr sibling = group->file(Language::english());
        ASSERT_TRUE(sibling);
        EXPECT_EQ(QFileInfo(file->path).dir().absolutePath().section(u'/', 0, -2),
                  QFileInfo(sibling->path).dir().absolutePath().section(u'/', 0, -2))
            << file->path.toStdString();
        paths.append(file->path);
    }
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), groups.size()) << "two groups share a new file";

    // A value typed into each group's new column is written into that group's file alone.
    for (const FileGroupPtr &group : groups) {
        ASSERT_TRUE(openGroup(vm, group)) << group->name.toStdString();
        ASSERT_FALSE(group->valueSets.isEmpty());
        const FileValueSetPtr row = group->valueSets.first();
        const QString text = QStringLiteral("VI ") + group->parentName + u'/' + group->name;
        ASSERT_TRUE(vm.setValue(text, row, vi.code()).isApplied());
        ASSERT_TRUE(vm.flushPendingSavesBlocking());
        typed.insert(group, text);
    }
    for (const FileGroupPtr &group : groups) {
        const QByteArray bytes = readFileBytes(group->file(vi)->path);
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            EXPECT_EQ(bytes.contains(it.value().toUtf8()), it.key() == group)
                << group->file(vi)->path.toStdString() << ": " << bytes.toStdString();
    }

    // Every edit taken back: the new files are as they were made.
    for (const FileGroupPtr &group : groups) {
        ASSERT_TRUE(openGroup(vm, group));
        ASSERT_TRUE(vm.setValue(QString(), group->valueSets.first(), vi.code()).isApplied());
        ASSERT_TRUE(vm.flushPendingSavesBlocking());
        EXPECT_EQ(readFileBytes(group->file(vi)->path), QByteArray()) << group->name.toStdString();
    }

    ASSERT_TRUE(changeLanguage(vm, false, vi).has_value());
    const QMap<QString, QByteArray> after = fileTree(root);
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    EXPECT_TRUE(fx.ui->shownErrors().isEmpty());
}
