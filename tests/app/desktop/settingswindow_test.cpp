/*
 * Drives the settings window and two of its panes with simulated clicks and keys, then compares
 * the widgets, the autostart file, the secret store and the posted notifications. The fixture puts
 * a memory store into the keychain and an observer that appends the milliseconds on m_clock to
 * m_posts at each account-change post. The chat-service tests go through save(), which starts that
 * clock right before the click, so an entry in m_posts is the delay between Save and its post.
 * Posts and toasts may come later through the event loop, so the tests wait with runUntil, and let
 * time pass with runFor before they conclude that nothing more came.
 */
#include "app/account/supabaser.h"
#include "app/settings/accountsettingsviewcontroller.h"
#include "app/settings/preferencegeneralviewcontroller.h"
#include "app/settings/preferencepane.h"
#include "app/settings/settingopenapikeyview.h"
#include "app/settings/settingswindowcontroller.h"
#include "core/storage/keys.h"
#include "platform/desktop/desktopentry.h"
#include "platform/net/httptransport.h"
#include "platform/runtime/notificationcenter.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "text/uitext.h"
#include "translation/translatemanager.h"
#include "uikit/toast/toast.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace varnolt {
namespace {

// A secret store that refuses every write with the given kind of failure.
class FailingStore final : public SecretStore {
public:
    explicit FailingStore(SecretStoreError::Kind kind) : m_kind(kind) {}
    // Reading succeeds with an empty optional, which means "no such item" and not a failure, so
    // only writes and removals report the error.
    Result<std::optional<QByteArray>> read(const QString &) override { return std::optional<QByteArray>(); }
    std::expected<void, Error> write(const QString &, const QByteArray &) override { return fail(); }
    std::expected<void, Error> remove(const QString &) override { return fail(); }

private:
    std::unexpected<Error> fail() const
    {
        return std::unexpected(makeError<SecretStoreError>(m_kind, QStringLiteral("The keyring said no.")));
    }
    // The kind decides how a save ends: denied gives an error toast and no post, unavailable still
    // gives the post together with a notice.
    SecretStoreError::Kind m_kind;
};

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The account tab makes the shared account: one over memory, without a service address.
        Supabaser::setShared(std::make_shared<Supabaser>(
            Supabaser::Dependencies{std::make_shared<MemorySecretStore>(), &net::sharedHttpTransport(), {}}));
        // The fixture keeps its own pointer to the store it gives the keychain, so stored() can
        // look past the keychain at what was written. Once a test installs a FailingStore, m_store
        // is no longer the store in use.
        m_store = std::make_shared<MemorySecretStore>();
        keychain().setStore(m_store);
        // The callback writes to members of the fixture, and the elapsed time it records means
        // something only after save() has started the clock.
        m_observer = NotificationCenter::defaultCenter().addObserver(
            TranslateManager::accountSettingChangesNotification(), [this](const Notification &) { m_posts.append(m_clock.elapsed()); });
    }

    void TearDown() override
    {
        // The toast is shared by the whole process. One left showing would end the showToast()
        // wait of a later test before that test's own toast came up.
        Toast::shared().dismiss();
        Supabaser::setShared(nullptr);
    }

    std::optional<QByteArray> stored(Keys key) const
    {
        // A failed read and a missing item both end as nullopt, but an item stored empty comes
        // back as an optional holding zero bytes. The last part of the host test depends on that
        // difference.
        const auto item = m_store->read(keychain().itemName(key));
        return item ? *item : std::nullopt;
    }

    // Types into the fields of a fresh chat-service view and clicks Save.
    void save(SettingOpenAPIKeyView &view, const QString &host, const QString &key)
    {
        // keyClicks inserts into the text already there, so a value the view loaded from the
        // keychain has to go first.
        view.hostField()->clear();
        view.apiKeyField()->clear();
        QTest::keyClicks(view.hostField(), host);
        QTest::keyClicks(view.apiKeyField(), key);
        // Started after the typing, so the time the keystrokes take does not count towards the
        // delay.
        m_clock.start();
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    }

    test::TempHome m_home;
    std::shared_ptr<MemorySecretStore> m_store;
    Cancellable m_observer;
    QElapsedTimer m_clock;
    QList<qint64> m_posts;
};

TEST_F(SettingsWindowTest, OpensAtAPaneByIdentifierWithAToolbarButtonPerPane)
{
    SettingsWindowController settings;
    ASSERT_EQ(settings.panes().size(), 2);
    EXPECT_EQ(settings.panes()[0]->paneIdentifier, QStringLiteral("general"));
    EXPECT_EQ(settings.panes()[1]->paneIdentifier, QStringLiteral("account"));
    EXPECT_TRUE(settings.toolbar()->isVisibleTo(&settings));

    settings.show(SettingsWindowController::accountPane());
    EXPECT_EQ(settings.currentPane()->paneIdentifier, QStringLiteral("account"));
    EXPECT_EQ(settings.windowTitle(), UIText::text(u"account"));
    // The lookup goes by object name and gives null when no tab widget has it, hence the assertion
    // before the pointer is used.
    auto *tabs = settings.findChild<QTabWidget *>(QStringLiteral("tabView"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 4);
    test::saveScreenshot(&settings, QStringLiteral("app-settings-account"));

    // The toolbar button of the General pane switches to it.
    QAction *general = settings.toolbar()->actions().at(0);
    // Clicking the button's widget, instead of triggering the action, also covers the way from the
    // toolbar button to the pane.
    QTest::mouseClick(settings.toolbar()->widgetForAction(general), Qt::LeftButton);
    EXPECT_EQ(settings.currentPane()->paneIdentifier, QStringLiteral("general"));
    test::saveScreenshot(&settings, QStringLiteral("app-settings-general"));

    // An unknown or empty identifier keeps the pane shown.
    settings.show(QStringLiteral("nope"));
    settings.show();
    EXPECT_EQ(settings.currentPane()->paneIdentifier, QStringLiteral("general"));
}

TEST_F(SettingsWindowTest, StartAtLoginWritesAndRemovesTheAutostartEntry)
{
    const QString entry = xdgConfigHome() + QStringLiteral("/autostart/varnolt.desktop");
    PreferenceGeneralViewController pane;
    EXPECT_FALSE(pane.launchAtLoginButton()->isChecked());
    EXPECT_EQ(pane.universalLabel()->text(), UIText::text(u"universal") + u':');
    pane.show();

    QTest::mouseClick(pane.launchAtLoginButton(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(startsAtLogin());
    // A pane made later reads the entry.
    PreferenceGeneralViewController later;
    EXPECT_TRUE(later.launchAtLoginButton()->isChecked());

    QTest::mouseClick(pane.launchAtLoginButton(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(entry));
    // The pane read the state when it was made and keeps showing what was last clicked.
    EXPECT_TRUE(later.launchAtLoginButton()->isChecked());
}

TEST_F(SettingsWindowTest, HostTextsAreCheckedAndStoredWhole)
{
    struct Row {
        const char *host;
        std::optional<const char *> stored; ///< none: refused, nothing stored
    };
    // An accepted text is stored exactly as typed: port and path stay, and the bare "h" gets no
    // scheme. A foreign scheme and a user name with password are refused.
    const Row rows[] = {
        {"https://h:8443/v1", "https://h:8443/v1"},
        {"http://localhost:11434", "http://localhost:11434"},
        {"h", "h"},
        {"ftp://x", std::nullopt},
        {"http://u:p@h", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.host);
        m_store->remove(keychain().itemName(Keys::chatAPIURL));
        m_store->remove(keychain().itemName(Keys::chatAPIKey));
        m_posts.clear();
        SettingOpenAPIKeyView view;
        view.show();
        save(view, QString::fromUtf8(row.host), QStringLiteral("sk-1"));
        if (row.stored) {
            ASSERT_TRUE(test::runUntil([&] { return m_posts.size() == 1; }));
            EXPECT_EQ(stored(Keys::chatAPIURL), QByteArray(*row.stored));
            EXPECT_EQ(stored(Keys::chatAPIKey), QByteArray("sk-1"));
            EXPECT_EQ(view.hostField()->text(), QString::fromUtf8(row.host));
            EXPECT_FALSE(view.hostMessageLabel()->isVisible());
        } else {
            // A good save posts after roughly a third of a second, so half a second gives an
            // unwanted post time to arrive.
            test::runFor(500);
            EXPECT_TRUE(m_posts.isEmpty());
            EXPECT_FALSE(stored(Keys::chatAPIURL));
            // The key typed is the same one the accepted rows store, so its absence shows that a
            // refused host stops the whole save and not just its own item.
            EXPECT_FALSE(stored(Keys::chatAPIKey));
            EXPECT_TRUE(view.hostMessageLabel()->isVisible());
            EXPECT_TRUE(view.hostMessageLabel()->text().contains(QString::fromUtf8(row.host)))
                << view.hostMessageLabel()->text().toStdString();
            if (QString::fromUtf8(row.host).startsWith(u"ftp"))
                test::saveScreenshot(&view, QStringLiteral("app-settings-chat-host-refused"));
        }
    }

    // An empty host removes the item; an empty key is stored empty.
    m_store->write(keychain().itemName(Keys::chatAPIURL), "https://old");
    m_posts.clear();
    SettingOpenAPIKeyView view;
    // The old host is in the field before show(), so it has to be in the store before the view is
    // made.
    EXPECT_EQ(view.hostField()->text(), QStringLiteral("https://old"));
    EXPECT_EQ(view.apiKeyField()->echoMode(), QLineEdit::Password);
    view.show();
    save(view, QString(), QString());
    ASSERT_TRUE(test::runUntil([&] { return m_posts.size() == 1; }));
    EXPECT_FALSE(stored(Keys::chatAPIURL));
    EXPECT_EQ(stored(Keys::chatAPIKey), QByteArray(""));
}

TEST_F(SettingsWindowTest, AGoodSaveShowsSuccessAndPostsOnceAfterAThirdOfASecond)
{
    SettingOpenAPIKeyView view;
    view.resize(520, 260);
    view.show();
    save(view, QStringLiteral("https://api.example.com/v1"), QStringLiteral("sk-secret"));
    ASSERT_TRUE(test::runUntil([&] { return Toast::shared().viewModel().showToast(); }));
    EXPECT_EQ(Toast::shared().viewModel().configuration.title, UIText::text(u"save_success"));
    test::runFor(700);
    ASSERT_EQ(m_posts.size(), 1);
    // The lower bound leaves a little room below a third of a second for a timer that fires early:
    // an entry of 335 passes, one of 120 fails. The 700 ms run before it also lets a second post
    // show up in the count.
    EXPECT_GE(m_posts.first(), 300);
    EXPECT_FALSE(view.storageNoticeLabel()->isVisible());
}

TEST_F(SettingsWindowTest, AFailedKeychainWriteShowsTheErrorAndPostsNothing)
{
    keychain().setStore(std::make_shared<FailingStore>(SecretStoreError::Kind::denied));
    SettingOpenAPIKeyView view;
    view.resize(520, 260);
    view.show();
    save(view, QStringLiteral("https://api.example.com"), QStringLiteral("sk-secret"));
    ASSERT_TRUE(test::runUntil([&] { return Toast::shared().viewModel().showToast(); }));
    const ToastConfiguration &shown = Toast::shared().viewModel().configuration;
    // The title names the keychain item that could not be written, while the subtitle carries the
    // store's own message unchanged.
    EXPECT_TRUE(shown.title.contains(QStringLiteral("com.quorvane.varnolt.chatAPI"))) << shown.title.toStdString();
    EXPECT_EQ(shown.subTitle, QStringLiteral("The keyring said no."));
    test::runFor(400);
    test::saveScreenshot(&view, QStringLiteral("app-settings-chat-keychain-failed"));
    // Together with the 400 ms before the screenshot this makes a full second, well past the
    // moment at which a good save would have posted.
    test::runFor(600);
    EXPECT_TRUE(m_posts.isEmpty());
}

TEST_F(SettingsWindowTest, AKeychainThatKeepsValuesInMemoryOnlyIsNamed)
{
    keychain().setStore(std::make_shared<FailingStore>(SecretStoreError::Kind::unavailable));
    SettingOpenAPIKeyView view;
    view.show();
    save(view, QStringLiteral("https://api.example.com"), QStringLiteral("sk-secret"));
    ASSERT_TRUE(test::runUntil([&] { return m_posts.size() == 1; }));
    EXPECT_TRUE(view.storageNoticeLabel()->isVisible());
    EXPECT_EQ(view.storageNoticeLabel()->text(), UIText::text(u"keychain_memory_only"));
    // The values serve this run.
    EXPECT_EQ(keychain().get(Keys::chatAPIKey), QStringLiteral("sk-secret"));
}

} // namespace
} // namespace varnolt
