/*
 * Drives the account settings view through its own fields and buttons and checks what the user
 * sees and what the service receives. The view works on the shared account, so a fixture account
 * over a fake server is installed before the view is built. Opened web addresses are recorded
 * instead of reaching a browser, and the browser's return is imitated by posting the callback
 * notification. Results show up as toasts, which come later, so the tests wait for a toast by its
 * title before looking at the widgets. Account, opener and toast are shared by the whole process
 * and have to be put back after each test.
 */
#include "accountsupport.h"
#include "app/account/settingbuildinapiview.h"
#include "app/appsettings.h"
#include "platform/runtime/notificationcenter.h"
#include "screenshots.h"
#include "text/uitext.h"
#include "uikit/toast/toast.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>

namespace varnolt {
namespace {

class SettingBuildInAPIViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Supabaser::setShared(m_fixture.account);
        // Recording the address and answering true stands in for a browser that opened, so a test
        // can pick the sign-in parameters out of it.
        SettingBuildInAPIView::setURLOpener([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
        m_view = std::make_unique<SettingBuildInAPIView>();
        m_view->resize(420, 340);
        m_view->show();
        // Lets the account's start finish first, so its opening event does not land in the middle
        // of a test.
        ASSERT_TRUE(test::runUntil([&] { return !m_fixture.events.isEmpty(); }));
    }

    void TearDown() override
    {
        // The view goes first, while the account it works with is still installed. The opener has
        // captured this fixture object, so it has to be cleared before the object is destroyed.
        m_view.reset();
        Toast::shared().dismiss();
        SettingBuildInAPIView::setURLOpener({});
        Supabaser::setShared(nullptr);
    }

    QString toastTitle() { return Toast::shared().viewModel().configuration.title; }

    // Checks the title as well as the visibility, because a toast from an earlier step may still
    // be showing. Gives false if the wait runs out.
    bool waitForToast(const QString &title)
    {
        return test::runUntil([&] { return Toast::shared().viewModel().showToast() && toastTitle() == title; });
    }

    // Typed keys are added to what the field holds, so it is emptied first.
    void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    test::AccountFixture m_fixture;
    std::unique_ptr<SettingBuildInAPIView> m_view;
    // The addresses the view asked to open, in order.
    QList<QUrl> m_opened;
};

// Stands outside the fixture class because it needs an account without a configuration, and
// afterwards a second one that has it.
TEST(SettingBuildInAPIViewUnconfiguredTest, SaysInWordsThatNoServiceIsSetAndDisablesEverything)
{
    // The unconfigured account reads these settings, so values left in them would make it count as
    // configured.
    AppSettings::hostedBackendURL().set(QString());
    AppSettings::hostedBackendKey().set(QString());
    test::AccountFixture fixture(false);
    Supabaser::setShared(fixture.account);
    {
        // Lives in its own block so that it is gone before the shared account is exchanged below.
        SettingBuildInAPIView view;
        view.resize(420, 340);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        test::saveScreenshot(&view, QStringLiteral("account-pane-no-service"));
        const QString said = view.unavailableLabel()->text();
        EXPECT_TRUE(view.unavailableLabel()->isVisible());
        EXPECT_EQ(said, UIText::text(u"hosted_not_configured"));
        // No internal setting names in what the user reads.
        EXPECT_FALSE(said.contains(QStringLiteral("hostedBackend"))) << said.toStdString();
        for (QWidget *control : std::initializer_list<QWidget *>{view.emailField(), view.passwordField(), view.registerButton(),
                                                                 view.signInButton(), view.googleButton(),
                                                                 view.githubButton(), view.twitterButton()})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        // A click on the disabled button must not start a sign-in, and so not even an error toast
        // may appear.
        QTest::mouseClick(view.googleButton(), Qt::LeftButton);
        EXPECT_FALSE(Toast::shared().viewModel().showToast());
    }
    // Configured: the controls work and nothing is said.
    test::AccountFixture configured;
    Supabaser::setShared(configured.account);
    SettingBuildInAPIView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.unavailableLabel()->isVisible());
    EXPECT_TRUE(view.signInButton()->isEnabled());
    // Ends the sharing before the local account goes away, so the next test does not start with
    // it.
    Supabaser::setShared(nullptr);
}

TEST_F(SettingBuildInAPIViewTest, SignInTrimsTheAddressOnlyAndShowsBothStates)
{
    EXPECT_TRUE(m_view->passStackView()->isVisible());
    EXPECT_FALSE(m_view->signOutButton()->isVisible());
    EXPECT_FALSE(m_view->emailField()->isReadOnly());
    test::saveScreenshot(m_view.get(), QStringLiteral("app-account-signed-out"));

    // A wrong password: the service's message, and the view stays signed out.
    m_fixture.server.route("POST", QStringLiteral("/auth/v1/token"),
                           test::FakeHttpScript::json(400, R"({"error_description":"Invalid login credentials"})"));
    // The blanks around the address are to be removed, while those around the password belong to
    // it and must survive.
    type(m_view->emailField(), QStringLiteral("  ada@example.com "));
    type(m_view->passwordField(), QStringLiteral(" pass word "));
    QTest::mouseClick(m_view->signInButton(), Qt::LeftButton);
    // The toast shows the text of "error_description" from the answer, not a general message.
    ASSERT_TRUE(waitForToast(QStringLiteral("Invalid login credentials")));
    EXPECT_TRUE(m_view->passStackView()->isVisible());
    EXPECT_FALSE(m_fixture.account->isSignIning.value());

    // Setting the route again replaces the failing answer for the next request.
    m_fixture.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer());
    type(m_view->passwordField(), QStringLiteral(" pass word "));
    QTest::mouseClick(m_view->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(UIText::text(u"sign_in_suceesfully")));
    const auto tokens = m_fixture.requestsTo(QStringLiteral("/auth/v1/token"));
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(test::bodyOf(tokens[1]).value(u"email").toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(test::bodyOf(tokens[1]).value(u"password").toString(), QStringLiteral(" pass word "));

    // The toast and the change of the view need not come together, so the signed-in state gets its
    // own wait.
    ASSERT_TRUE(test::runUntil([&] { return m_view->signOutButton()->isVisible(); }));
    EXPECT_FALSE(m_view->passStackView()->isVisible());
    EXPECT_EQ(m_view->emailField()->text(), QStringLiteral("ada@example.com"));
    EXPECT_TRUE(m_view->emailField()->isReadOnly());
    // The password does not stay in the field after a successful sign-in.
    EXPECT_TRUE(m_view->passwordField()->text().isEmpty());
    // Keeps the success toast out of the screenshot.
    Toast::shared().dismiss();
    test::saveScreenshot(m_view.get(), QStringLiteral("app-account-signed-in"));

    // A failed sign-out says so and keeps the account; a good one empties the fields.
    m_fixture.server.route("POST", QStringLiteral("/auth/v1/logout"), test::FakeHttpScript::json(503, R"({"msg":"Try later"})"));
    QTest::mouseClick(m_view->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(QStringLiteral("Try later")));
    EXPECT_TRUE(m_view->signOutButton()->isVisible());
    m_fixture.server.route("POST", QStringLiteral("/auth/v1/logout"), test::FakeHttpScript::json(204, {}));
    QTest::mouseClick(m_view->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(UIText::text(u"sign_out")));
    ASSERT_TRUE(test::runUntil([&] { return m_view->passStackView()->isVisible(); }));
    EXPECT_TRUE(m_view->emailField()->text().isEmpty());
    EXPECT_FALSE(m_view->emailField()->isReadOnly());
    EXPECT_FALSE(m_view->signOutButton()->isVisible());
}

TEST_F(SettingBuildInAPIViewTest, EmptyFieldsDoNothing)
{
    // Blanks alone count as an empty address, since it is trimmed, even though a password is
    // given.
    type(m_view->emailField(), QStringLiteral("   "));
    type(m_view->passwordField(), QStringLiteral("pw"));
    QTest::mouseClick(m_view->registerButton(), Qt::LeftButton);
    type(m_view->emailField(), QStringLiteral("ada@example.com"));
    // The opposite case: a good address but no password. Both clicks are judged together below, by
    // no request and no toast.
    m_view->passwordField()->clear();
    QTest::mouseClick(m_view->signInButton(), Qt::LeftButton);
    test::runFor(200);
    EXPECT_TRUE(m_fixture.server.requests().isEmpty());
    EXPECT_FALSE(Toast::shared().viewModel().showToast());
}

TEST_F(SettingBuildInAPIViewTest, TheBrowserReturnCompletesOnlyTheSignInThatWasStarted)
{
    m_fixture.server.route("POST", QStringLiteral("/auth/v1/token"), test::sessionAnswer());
    // The payload is a std::any, so a test can post something that is not a URL, too.
    const auto post = [](const std::any &object) {
        NotificationCenter::defaultCenter().post(oauthCallBackNotification(), object);
    };

    // Nothing started: refused, nothing sent.
    post(QUrl(QStringLiteral("varnolt://oauth?state=abc&code=c")));
    ASSERT_TRUE(waitForToast(UIText::text(u"invalidate_url")));
    // The next step expects the same title, and this toast would satisfy that wait if it were left
    // showing.
    Toast::shared().dismiss();
    // A payload of the wrong type is refused with the same message instead of being ignored.
    post(QStringLiteral("not a URL"));
    ASSERT_TRUE(waitForToast(UIText::text(u"invalidate_url")));

    QTest::mouseClick(m_view->googleButton(), Qt::LeftButton);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(QUrlQuery(m_opened[0]).queryItemValue(QStringLiteral("provider")), QStringLiteral("google"));
    // The loading toast stays while the browser is open.
    EXPECT_TRUE(test::runUntil([] {
        return Toast::shared().viewModel().showToast() && Toast::shared().viewModel().configuration == ToastConfiguration::loading();
    }));
    // The return address is itself a URL with a query, percent-encoded inside the outer one. It
    // must be fully decoded before its own "state" can be read.
    const QUrl redirect{QUrlQuery(m_opened[0]).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded)};
    const QString state = QUrlQuery(redirect).queryItemValue(QStringLiteral("state"));

    // The state taken from the opened address ties this return to the sign-in that was started.
    // The posts above had no such sign-in behind them.
    post(QUrl(QStringLiteral("varnolt://oauth?state=%1&code=browser-code").arg(state)));
    ASSERT_TRUE(waitForToast(UIText::text(u"sign_in_suceesfully")));
    ASSERT_TRUE(test::runUntil([&] { return m_view->signOutButton()->isVisible(); }));
    // One exchange in total, so the two refused returns sent nothing to the service.
    EXPECT_EQ(m_fixture.requestsTo(QStringLiteral("/auth/v1/token")).size(), 1);
}

TEST_F(SettingBuildInAPIViewTest, ClosingTheWindowGivesUpAPendingBrowserSignIn)
{
    QTest::mouseClick(m_view->twitterButton(), Qt::LeftButton);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_fixture.account->hasPendingSignIn());
    // The loading toast must be seen first, or its absence at the end would prove nothing.
    ASSERT_TRUE(test::runUntil([] { return Toast::shared().viewModel().showToast(); }));
    m_view->close();
    // Checked without running the event loop: the pending sign-in has to be dropped within close()
    // itself.
    EXPECT_FALSE(m_fixture.account->hasPendingSignIn());
    // The toast may take a moment longer, so the loop runs before it is checked.
    test::runFor(100);
    EXPECT_FALSE(Toast::shared().viewModel().showToast());
}

} // namespace
} // namespace varnolt
