// The Account pane's tabs for Baidu and the cloud translation service: rows typed as a user
// types, kept in the keychain, and an account check against fake services on 127.0.0.1.

#include "app/account/supabaser.h"
#include "app/settings/accountsettingsviewcontroller.h"
#include "app/settings/settingopenapikeyview.h"
#include "app/settings/settingswindowcontroller.h"
#include "app/settings/settingwebserviceview.h"
#include "core/storage/keys.h"
#include "platform/net/httptransport.h"
#include "platform/runtime/notificationcenter.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "support/fakewebtranslation.h"
#include "support/openpaneldriver.h"
#include "support/rsatestkey.h"
#include "support/tempdir.h"
#include "text/uitext.h"
#include "translation/translatelanguages.h"
#include "translation/translatemanager.h"
#include "uikit/forms/formfieldview.h"
#include "uikit/openpanel.h"
#include "uikit/toast/toast.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

namespace varnolt {
namespace {

using namespace Qt::StringLiterals;

// The fake service is built with this id, the secret and the project, so an account check succeeds
// only with matching values. The e-mail and key id below travel through the key file, the rows and
// the store.
const QString kAppId = u"20150630000000001"_s;
const QString kSecret = u"12345678901234567890"_s;
const QString kProject = u"shop-42"_s;
const QString kEmail = u"translator@shop-42.iam.gserviceaccount.com"_s;
const QString kKeyId = u"0123456789abcdef0123456789abcdef01234567"_s;

class WebServicePanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Supabaser::setShared(std::make_shared<Supabaser>(
            Supabaser::Dependencies{std::make_shared<MemorySecretStore>(), &net::sharedHttpTransport(), {}}));
        // m_store is made by its member initializer, so it exists before SetUp runs. A test can
        // put items into it before it creates a view.
        keychain().setStore(m_store);
        m_observer = NotificationCenter::defaultCenter().addObserver(
            TranslateManager::accountSettingChangesNotification(), [this](const Notification &) { ++m_posts; });
    }
    void TearDown() override
    {
        Toast::shared().dismiss();
        Supabaser::setShared(nullptr);
        // The keychain outlives the fixture, so it gets an empty store and later tests do not find
        // this test's items.
        keychain().setStore(std::make_shared<MemorySecretStore>());
    }

    std::optional<QByteArray> stored(Keys key) const
    {
        // Reads past the keychain and the view, so the result is what was saved and not what a row
        // shows. A missing item and a failed read both give nullopt.
        const auto item = m_store->read(keychain().itemName(key));
        return item ? *item : std::nullopt;
    }
    /// Types into a row as a user does: click, select all, type.
    static void type(FormFieldView *row, const QString &text)
    {
        // The assertion leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(row);
        // The click goes to the viewport because that is the child widget which receives the mouse
        // events of a Qt text view.
        QTest::mouseClick(row->textView()->viewport(), Qt::LeftButton);
        QTest::keyClick(row->textView(), Qt::Key_A, Qt::ControlModifier);
        // Deleting the selection before typing means that an empty text leaves the row empty,
        // which is how the tests clear a stored secret.
        QTest::keyClick(row->textView(), Qt::Key_Delete);
        QTest::keyClicks(row->textView(), text);
    }
    void pointAtFake(SettingWebServiceView &view)
    {
        // The view gets a function, not a fixed set of addresses. It captures the fixture and
        // reads the fake's URLs when called, so the view must not outlive the fixture; the tests
        // keep their views as locals.
        view.addresses = [this] {
            TranslateServiceAddresses addresses;
            addresses.baidu = m_web.url();
            addresses.google = m_web.url();
            addresses.googleTokenURL = m_web.tokenURL();
            addresses.googleScope = u"https://www.googleapis.com/auth/cloud-translation"_s;
            return addresses;
        };
    }
    /// Presses Check Account and waits for what it says.
    QString check(SettingWebServiceView &view)
    {
        QTest::mouseClick(view.checkButton(), Qt::LeftButton);
        const QString checking = UIText::text(u"account_checking");
        // The wait ends when the label shows something other than the "checking" text. That works
        // only if the click sets this text before it returns, or gives its final answer at once;
        // otherwise the answer of an earlier check would be taken for the new one. After a timeout
        // the "checking" text is returned, and the caller's comparison fails too.
        EXPECT_TRUE(test::runUntil([&] { return view.checkLabel()->text() != checking; }, 15000));
        return view.checkLabel()->text();
    }

    test::TempHome m_home;
    std::shared_ptr<MemorySecretStore> m_store = std::make_shared<MemorySecretStore>();
    test::FakeWebTranslation m_web{kAppId, kSecret, kProject};
    Cancellable m_observer;
    // Counts through the whole test and is not reset between saves, so the first save is awaited
    // as 1 and the second as 2.
    int m_posts = 0;
};

TEST_F(WebServicePanesTest, TheAccountPaneHasATabPerServiceAndOpensAtTheOneAsked)
{
    SettingsWindowController settings;
    settings.resize(640, 460);
    // The part before the slash names the pane, the part after it the tab inside that pane.
    settings.show(u"account/baidu"_s);
    auto *tabs = settings.findChild<QTabWidget *>(u"tabView"_s);
    ASSERT_TRUE(tabs);
    // Searching below the current tab shows that the Baidu view is the one in front, not merely
    // that it exists somewhere in the window.
    EXPECT_EQ(tabs->currentWidget()->findChild<SettingBaiduView *>() != nullptr, true);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), UIText::text(u"account_tab_baidu"));
    settings.show(u"account/google"_s);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), UIText::text(u"account_tab_google"));
    // The tab is not part of the pane's identifier, so it stays "account" whichever tab was asked
    // for.
    EXPECT_EQ(settings.currentPane()->paneIdentifier, u"account"_s);
    // The pane alone keeps the tab shown.
    settings.show(u"account"_s);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), UIText::text(u"account_tab_google"));
    // Where a missing chat key sends the user: the chat tab, whichever was shown before.
    settings.show(settingsPane(TranslateEngine::chatGPT));
    EXPECT_NE(tabs->currentWidget()->findChild<SettingOpenAPIKeyView *>(), nullptr);
}

TEST_F(WebServicePanesTest, BaiduRowsAreKeptInTheKeychainAndTheCheckAsksTheService)
{
    // Has to be in the store before the view is made, since the row is expected to show it without
    // any further step.
    m_store->write(keychain().itemName(Keys::baiduAppId), "stored-id");
    SettingBaiduView view;
    pointAtFake(view);
    view.resize(560, 260);
    view.show();
    // The simulated clicks and keys need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The rows show what the keychain holds; the secret as one "*" per character.
    EXPECT_EQ(view.row(Keys::baiduAppId)->text(), u"stored-id"_s);
    EXPECT_TRUE(view.row(Keys::baiduAppSecret)->isSecurity());

    // An incomplete account is not sent anywhere.
    type(view.row(Keys::baiduAppId), kAppId);
    EXPECT_EQ(check(view), UIText::text(u"account_check_incomplete"));
    // The label alone would not prove that nothing was sent; the empty request list of the fake
    // does.
    EXPECT_TRUE(m_web.server().requests().isEmpty());

    // A wrong secret: the service's own words.
    type(view.row(Keys::baiduAppSecret), u"wrong-secret"_s);
    // "wrong-secret" has 12 characters, so the text view must hold 12 asterisks and not the secret
    // itself.
    EXPECT_EQ(view.row(Keys::baiduAppSecret)->textView()->toPlainText(), QString(12, u'*'));
    EXPECT_EQ(check(view), UIText::format(u"account_check_failed", u"Invalid Sign (54001)"_s));
    test::saveScreenshot(&view, u"app-settings-baidu-check-failed"_s);

    // The right one works, although nothing is saved yet.
    type(view.row(Keys::baiduAppSecret), kSecret);
    EXPECT_EQ(check(view), UIText::text(u"account_check_ok"));
    EXPECT_EQ(m_web.baiduTexts().last(), u"Hello"_s);
    // The check took the secret from the row. Nothing reaches the store until Save is clicked.
    EXPECT_EQ(stored(Keys::baiduAppSecret), std::nullopt);
    test::saveScreenshot(&view, u"app-settings-baidu"_s);

    // Save stores both, trimmed, and announces the account.
    type(view.row(Keys::baiduAppId), u"  "_s + kAppId + u" "_s);
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::runUntil([&] { return m_posts == 1; }));
    // The row held two spaces before the id and one after it, and the stored bytes have neither.
    EXPECT_EQ(stored(Keys::baiduAppId), kAppId.toUtf8());
    EXPECT_EQ(stored(Keys::baiduAppSecret), kSecret.toUtf8());
    EXPECT_EQ(Toast::shared().viewModel().configuration.title, UIText::text(u"save_success"));

    // An emptied row removes its item.
    type(view.row(Keys::baiduAppSecret), QString());
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::runUntil([&] { return m_posts == 2; }));
    // Clearing differs from storing an empty value: the item itself must be gone, and the save is
    // still announced like any other.
    EXPECT_EQ(stored(Keys::baiduAppSecret), std::nullopt);
}

TEST_F(WebServicePanesTest, AGoogleKeyFileFillsTheRowsAndTheCheckGetsATokenAndATranslation)
{
    const test::RsaTestKey key;
    const QString keyFile = m_home.filePath(u"service-account.json"_s);
    {
        // The inner scope closes the file and thereby flushes it, so the whole JSON is on disk
        // before the view reads it.
        QFile file(keyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{u"type"_s, u"service_account"_s},
                                             {u"project_id"_s, kProject},
                                             {u"private_key_id"_s, kKeyId},
                                             {u"private_key"_s, key.privatePem()},
                                             {u"client_email"_s, kEmail},
                                             {u"token_uri"_s, u"https://oauth2.googleapis.com/token"_s}})
                       .toJson());
    }
    SettingGoogleView view;
    pointAtFake(view);
    view.resize(600, 380);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTest::mouseClick(view.keyFileButton(), Qt::LeftButton);
    // The shared panel may not exist yet right after the click, so the pointer is tested before
    // its visibility.
    ASSERT_TRUE(test::runUntil([] { return OpenPanel::shared().panel() && OpenPanel::shared().panel()->isVisible(); }));
    test::chooseInPanel(OpenPanel::shared().panel(), keyFile);
    // The choice in the panel takes effect through the event loop. The e-mail row serves as the
    // sign that the file was read, and the other rows are compared after it.
    ASSERT_TRUE(test::runUntil([&] { return view.row(Keys::googleEmail)->text() == kEmail; }));
    EXPECT_EQ(view.row(Keys::googlePrivateKeyId)->text(), kKeyId);
    // text() gives the real key, line breaks included, while the text view below it holds only the
    // masked form.
    EXPECT_EQ(view.row(Keys::googlePrivateKey)->text(), key.privatePem());
    EXPECT_EQ(view.projectRow()->text(), kProject);
    // The key is shown only as asterisks.
    EXPECT_FALSE(view.row(Keys::googlePrivateKey)->textView()->toPlainText().contains(u"PRIVATE"_s));

    EXPECT_EQ(check(view), UIText::text(u"account_check_ok"));
    // A list with exactly one entry: the check translated a single text, and only once.
    EXPECT_EQ(m_web.googleTexts(), QStringList{u"Hello"_s});
    test::saveScreenshot(&view, u"app-settings-google"_s);
    // The check's token stays with the check.
    EXPECT_EQ(stored(Keys::googleAccessToken), std::nullopt);

    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::runUntil([&] { return m_posts == 1; }));
    EXPECT_EQ(stored(Keys::googleEmail), kEmail.toUtf8());
    EXPECT_EQ(stored(Keys::googlePrivateKeyId), kKeyId.toUtf8());
    EXPECT_EQ(stored(Keys::googlePrivateKey), key.privatePem().toUtf8());
    // The project id is read back through WebServiceSettings, unlike the three values above, which
    // are looked up in the secret store.
    EXPECT_EQ(WebServiceSettings::googleProjectId().value(), kProject);

    // A key that cannot sign says so, and a file that holds no key is refused with its name.
    type(view.row(Keys::googlePrivateKey), u"not a key"_s);
    // Formatting with an empty argument leaves the fixed words of the message, so the comparison
    // accepts whatever reason follows them.
    EXPECT_TRUE(check(view).startsWith(UIText::format(u"account_check_failed", QString())));
    const QString other = m_home.filePath(u"notes.txt"_s);
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("just notes");
    }
    // Called directly, without the file panel. A refused file is reported twice: by the return
    // value and in the label of the account check, which names the full path.
    EXPECT_FALSE(view.readKeyFile(other));
    EXPECT_EQ(view.checkLabel()->text(), UIText::format(u"google_key_file_unreadable", other));
}

} // namespace
} // namespace varnolt
