/*
 * Turns asynchronous work into plain calls for the web engine tests, from a single keychain write
 * up to translating a whole column into a strings file. The waiting helpers block until a callback
 * or result arrives; when none comes, the keychain write records a test failure and the column
 * translation returns nothing. Each column run builds its own temporary home, database and view
 * model, so runs share only the engine and settings passed in.
 */
#include "webtestsupport.h"

#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "platform/runtime/notificationcenter.h"
#include "support/eventloop.h"
#include "support/handover.h"
#include "support/tempdir.h"
#include "support/testfiles.h"
#include "translation/translatebyscope.h"
#include "translation/translatemanager.h"
#include "translationtestsupport.h"

#include <gtest/gtest.h>

namespace varnolt::test {

void storeNow(Keychain &keychain, const std::optional<QString> &value, Keys key)
{
    // The callback shares ownership, so a write that ends after the wait gave up still has a live
    // object to report to.
    auto done = std::make_shared<Handover<bool>>();
    keychain.set(value, key, [done](std::expected<void, Error>) { done->put(true); });
    if (!done->wait())
        ADD_FAILURE() << "the keychain write did not end";
}

TranslateRequest textRequest(const QString &from, const QString &to, const QStringList &texts)
{
    TranslateRequest request;
    QList<FileValueSetPtr> rows;
    for (const QString &text : texts) {
        rows.append(std::make_shared<FileValueSet>(text));
        // Row and content are added in step, so the translation at index n belongs to row n. The
        // text is also the row's key, and the scene stays empty.
        request.contents.append({QString(), text});
    }
    request.scope = TranslateScope::column(rows, to);
    request.from = from;
    request.to = to;
    return request;
}

std::optional<QByteArray> translateShopGermanColumn(const std::shared_ptr<TranslationEngine> &engine,
                                                    const std::shared_ptr<TranslateSettings> &settings)
{
    TempHome home;
    const QString root = copyFixture(QStringLiteral("editor/Shop"), home.path());
    const QString german = root + QStringLiteral("/App/de.lproj/Localizable.strings");
    const QByteArray before = readFileBytes(german);
    auto db = openAppDatabase(home.filePath(QStringLiteral("varnolt.sqlite")));
    if (!db)
        return std::nullopt;
    // Declared before the view model and so destroyed after it, because the manager is given only
    // its address.
    NotificationCenter center;
    auto ui = std::make_shared<RecordingUiKitServices>();
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<DatabaseProjectStore>(*db);
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.ui = ui;
    deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    deps.makeTranslateManager = [&] {
        TranslateManager::Dependencies manager;
        manager.settings = settings;
        manager.engines = [engine](TranslateEngine) { return engine; };
        manager.notificationCenter = &center;
        return std::make_shared<TranslateManager>(std::move(manager));
    };
    LocalizeViewModel vm(std::move(deps));
    auto subscriber = std::make_shared<RecordingSubscriber>(vm.eventBus());
    vm.eventBus()->add<TranslateResultSubscriber>(subscriber);
    vm.appendProject(std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                       QStringLiteral("Shop"), LocalizeProjectType::ios,
                                                       root + QStringLiteral("/Shop.xcodeproj"), root,
                                                       QList<LocalizePath>{}, std::nullopt));
    FileGroupPtr group;
    for (const FileGroupPtr &candidate : vm.fileGroups(vm.selectProj.value())) {
        if (candidate->name == u"Localizable.strings" && candidate->parentName == u"App")
            group = candidate;
    }
    if (!group)
        return std::nullopt;
    vm.setSelectGroup(group);
    if (!runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); }))
        return std::nullopt;
    translate(vm, TranslateScope::column(group->untranslatedValueSets(Language::german()), QStringLiteral("de")));
    // The fixture's column is expected to go out as one batch, so a single result ends the wait.
    if (!runUntil([&] { return subscriber->results.size() == 1; }))
        return std::nullopt;
    EXPECT_TRUE(subscriber->failures().isEmpty());
    // Pending edits must reach the disk before the file is read again below.
    EXPECT_TRUE(vm.flushPendingSavesBlocking());
    EXPECT_TRUE(ui->shownErrors().isEmpty());
    const QByteArray after = readFileBytes(german);
    // The old bytes must be an exact prefix of the new ones: "A\n" growing to "A\nB\n" gives
    // "B\n". A changed or reordered old line gives nothing, while an unchanged file gives an empty
    // array.
    if (!subscriber->failures().isEmpty() || !after.startsWith(before))
        return std::nullopt;
    return after.mid(before.size());
}

} // namespace varnolt::test
