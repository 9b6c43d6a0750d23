/*
 * Drives the account pane: takes the controls from the nib, turns clicks into calls on the shared
 * account object and shows the outcomes as toasts. The signed-in look is not set by the actions
 * themselves; it follows the user value the account publishes, delivered on the main queue to
 * applyAccountState(). A browser sign-in takes a longer path, from socialActon() out to the
 * browser and back through a notification to onOAuthCallback(). Meanwhile m_browserSignInShown
 * records that this view is waiting, so that hiding or closing the surrounding window can end the
 * attempt. Late callbacks hold a QPointer and do nothing to a view that is gone.
 */
#include "app/account/settingbuildinapiview.h"

#include "app/account/supabaser.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "uikit/toast/toast.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace varnolt {

namespace {

// One opener for the whole process, created on first use. It is returned by reference so that
// setURLOpener() can replace it in place for every view.
std::function<bool(const QUrl &)> &urlOpener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// An empty error has no message to ask for, so it gets a general failure text.
QString errorText(const Error &error)
{
    return error ? error->message() : UIText::text(u"request_fail");
}

} // namespace

// m_supabaser refers into m_account, so m_account has to stay declared before it in the class:
// members are initialized in declaration order.
SettingBuildInAPIView::SettingBuildInAPIView(QWidget *parent)
    : QWidget(parent), NibLoadable(this), m_account(Supabaser::sharedPointer()), m_supabaser(*m_account)
{
    setUp();
}

SettingBuildInAPIView::~SettingBuildInAPIView() = default;

// Passing an empty function brings back the desktop's browser.
void SettingBuildInAPIView::setURLOpener(std::function<bool(const QUrl &)> opener)
{
    urlOpener() = opener ? std::move(opener) : [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

// The order matters: the outlets are unset pointers until the nib is loaded, and
// applyAvailability() touches the unavailable label and eight controls, so it has to come after
// all of them exist.
void SettingBuildInAPIView::setUp()
{
    loadFromNib();
    m_stackView = outlet<QWidget>(QStringLiteral("stackView"));
    m_accountLabel = outlet<QLabel>(QStringLiteral("accountLabel"));
    m_emailField = outlet<QLineEdit>(QStringLiteral("emailField"));
    m_passwordField = outlet<QLineEdit>(QStringLiteral("passwordField"));
    m_registerButton = outlet<QAbstractButton>(QStringLiteral("registerButton"));
    m_signInButton = outlet<QAbstractButton>(QStringLiteral("signInButton"));
    m_signOutButton = outlet<QAbstractButton>(QStringLiteral("signOutButton"));
    m_passStackView = outlet<QWidget>(QStringLiteral("passStackView"));
    m_googleButton = outlet<QAbstractButton>(QStringLiteral("googleButton"));
    m_githubButton = outlet<QAbstractButton>(QStringLiteral("githubButton"));
    m_twitterButton = outlet<QAbstractButton>(QStringLiteral("twitterButton"));

    m_accountLabel->setText(UIText::text(u"account"));
    m_emailField->setPlaceholderText(UIText::text(u"email"));
    m_passwordField->setPlaceholderText(UIText::text(u"password"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_registerButton->setText(UIText::text(u"sign_up"));
    m_signInButton->setText(UIText::text(u"sign_in"));
    m_signOutButton->setText(UIText::text(u"sign_out"));
    outlet<QLabel>(QStringLiteral("socialLabel"))->setText(UIText::text(u"sign_in_with"));
    // Says in words why the account cannot be used, in place of buttons that would only fail.
    m_unavailableLabel = new QLabel(m_stackView);
    m_unavailableLabel->setObjectName(QStringLiteral("unavailableLabel"));
    m_unavailableLabel->setWordWrap(true);
    m_unavailableLabel->setAlignment(Qt::AlignHCenter);
    m_unavailableLabel->setTextFormat(Qt::PlainText);
    // Places the label right below the account label. Should the account label not be a direct
    // item of this layout, indexOf() gives -1 and the new label lands at index 0, the top.
    if (auto *stack = qobject_cast<QBoxLayout *>(m_stackView->layout()))
        stack->insertWidget(stack->indexOf(m_accountLabel) + 1, m_unavailableLabel);
    applyAvailability();

    // These numbers are the keys of the switch in socialActon(); a button with any other tag ends
    // in its fatal error.
    m_googleButton->setProperty("tag", 1000);
    m_githubButton->setProperty("tag", 1001);
    m_twitterButton->setProperty("tag", 1002);

    connect(m_registerButton, &QAbstractButton::clicked, this, [this] { registerAction(); });
    connect(m_signInButton, &QAbstractButton::clicked, this, [this] { signInAction(); });
    connect(m_signOutButton, &QAbstractButton::clicked, this, [this] { signOutAction(); });
    for (QAbstractButton *button : {m_googleButton, m_githubButton, m_twitterButton}) {
        connect(button, &QAbstractButton::clicked, this, [this, button] { socialActon(button->property("tag").toInt()); });
    }

    // The subscriptions deliver through the main queue, so a value may still arrive after the view
    // is destroyed; the QPointer is null by then and the callback does nothing.
    QPointer<SettingBuildInAPIView> self(this);
    m_bindings.push_back(m_supabaser.user.subscribe(
        [self](const std::optional<User> &user) {
            if (self)
                self->applyAccountState(user);
        },
        &mainQueue()));
    // Only the start of a sign-in is acted on. The end needs nothing here, since each action's
    // completion shows its own toast.
    m_bindings.push_back(m_supabaser.isSignIning.subscribe(
        [self](bool signing) {
            if (self && signing)
                self->presentLoading();
        },
        &mainQueue()));
    m_callbackObserver = NotificationCenter::defaultCenter().addObserver(
        oauthCallBackNotification(),
        [self](const Notification &notification) {
            if (self)
                self->onOAuthCallback(notification);
        },
        &mainQueue());
}

// The password is cleared on every change of state, so it does not linger in the field after a
// sign-in. Signed in, the e-mail field only displays the address, empty if the user has none, and
// sign-out takes the place of the password controls.
void SettingBuildInAPIView::applyAccountState(const std::optional<User> &user)
{
    m_passwordField->clear();
    if (user) {
        m_emailField->setText(user->email.value_or(QString()));
        m_emailField->setReadOnly(true);
        m_passStackView->hide();
        m_signOutButton->show();
    } else {
        m_emailField->clear();
        m_emailField->setReadOnly(false);
        m_passStackView->show();
        m_signOutButton->hide();
    }
}

// Runs at set-up and again on every show. It changes only the enabled state, leaving read-only and
// visibility to applyAccountState(), so the two can run in either order.
void SettingBuildInAPIView::applyAvailability()
{
    const Result<HostedBackendConfiguration> configuration = m_supabaser.configuration();
    const bool available = configuration.has_value();
    // The error may be read only when there is no configuration, hence the choice before
    // errorText() is called.
    m_unavailableLabel->setText(available ? QString() : errorText(configuration.error()));
    m_unavailableLabel->setVisible(!available);
    // The list's type is spelled out because the members are pointers to different widget classes,
    // from which no common type would be deduced.
    for (QWidget *control : std::initializer_list<QWidget *>{m_emailField, m_passwordField, m_registerButton,
                                                             m_signInButton, m_signOutButton, m_googleButton,
                                                             m_githubButton, m_twitterButton})
        control->setEnabled(available);
}

void SettingBuildInAPIView::presentLoading()
{
    Toast::shared().viewModel().configuration = ToastConfiguration::loading();
    Toast::shared().present(this);
}

// Acts only for a browser sign-in this view began. Closing a window can bring both a Close and a
// Hide event; the flag is cleared at the first, so the second returns at once.
void SettingBuildInAPIView::endPendingBrowserSignIn()
{
    if (!m_browserSignInShown)
        return;
    m_browserSignInShown = false;
    // If the attempt is no longer pending, nothing is cancelled and whatever toast is showing
    // stays.
    if (m_supabaser.hasPendingSignIn()) {
        m_supabaser.cancelPendingSignIn();
        Toast::shared().dismiss();
    }
}

void SettingBuildInAPIView::registerAction()
{
    passwordAction(true);
}

void SettingBuildInAPIView::signInAction()
{
    passwordAction(false);
}

// Shared by both password buttons. With either field empty it returns without a request or a
// toast.
void SettingBuildInAPIView::passwordAction(bool signUp)
{
    // The address is trimmed; the password is sent exactly as typed.
    const QString email = m_emailField->text().trimmed();
    const QString password = m_passwordField->text();
    if (email.isEmpty() || password.isEmpty())
        return;
    // From here the toasts belong to the password request, so closing the window must no longer
    // dismiss them as part of a browser sign-in.
    m_browserSignInShown = false;
    QPointer<SettingBuildInAPIView> self(this);
    const auto failed = [self](const Error &error) {
        if (self)
            Toast::shared().show(ToastKind::error, self, errorText(error), std::nullopt, 3);
    };
    if (signUp) {
        // The session in the response is not read here; a change to signed-in reaches the view
        // through the user subscription.
        m_supabaser.signUp(email, password, [self, failed](Result<SignUpResponse> response) {
            if (!response)
                return failed(response.error());
            if (self)
                Toast::shared().show(ToastKind::success, self, UIText::text(u"sign_up_successe_mail"), std::nullopt, 3);
        });
    } else {
        m_supabaser.signIn(email, password, [self, failed](Result<void> done) {
            if (!done)
                return failed(done.error());
            if (self)
                Toast::shared().show(ToastKind::success, self, UIText::text(u"sign_in_suceesfully"), std::nullopt, 3);
        });
    }
}

// Shows the loading toast itself, where passwordAction() leaves that to the isSignIning
// subscription. The fields and buttons change only when the published user does.
void SettingBuildInAPIView::signOutAction()
{
    m_browserSignInShown = false;
    presentLoading();
    QPointer<SettingBuildInAPIView> self(this);
    m_supabaser.signOut([self](Result<void> done) {
        if (!self)
            return;
        if (!done)
            Toast::shared().show(ToastKind::error, self, errorText(done.error()), std::nullopt, 3);
        else
            Toast::shared().show(ToastKind::success, self, UIText::text(u"sign_out"), std::nullopt, 3);
    });
}

void SettingBuildInAPIView::socialActon(int tag)
{
    // Set by the three known tags alone; the default branch stops in fatalError(). A new provider
    // needs a tag in setUp(), a case here, and its button in both the click loop and
    // applyAvailability().
    OAuthProvider provider;
    switch (tag) {
    case 1000:
        provider = OAuthProvider::google;
        break;
    case 1001:
        provider = OAuthProvider::github;
        break;
    case 1002:
        provider = OAuthProvider::twitter;
        break;
    default:
        fatalError(QStringLiteral("SettingBuildInAPIView: no sign-in provider has the tag %1").arg(tag));
    }
    presentLoading();
    // Without a URL no browser is opened, so the flag is cleared and the error toast follows the
    // loading one.
    const Result<QUrl> url = m_supabaser.oauthSignInURL(provider);
    if (!url) {
        m_browserSignInShown = false;
        Toast::shared().show(ToastKind::error, this, errorText(url.error()), std::nullopt, 3);
        return;
    }
    // Set before the browser opens, so that a window hidden as the browser comes forward already
    // finds the sign-in marked as waiting.
    m_browserSignInShown = true;
    urlOpener()(*url);
}

void SettingBuildInAPIView::onOAuthCallback(const Notification &notification)
{
    // The pointer form of any_cast gives null for a notification that carries something other than
    // a QUrl, where the reference form would throw. Such a notification leaves the flag untouched,
    // so a sign-in still waiting can be ended by closing the window.
    const QUrl *url = std::any_cast<QUrl>(&notification.object);
    if (!url || !url->isValid()) {
        Toast::shared().show(ToastKind::error, this, UIText::text(u"invalidate_url"), std::nullopt, 3);
        return;
    }
    // Cleared before the URL is handed over: the browser part is done, and closing the window now
    // must not cancel the exchange that follows.
    m_browserSignInShown = false;
    QPointer<SettingBuildInAPIView> self(this);
    m_supabaser.session(*url, [self](Result<void> done) {
        if (!self)
            return;
        if (!done) {
            Toast::shared().show(ToastKind::error, self, errorText(done.error()), std::nullopt, 3);
            return;
        }
        // The success toast is held back by a delay of 300, while an error shows at once. The view
        // may vanish during the wait, so self is checked a second time.
        mainQueue().postAfter(300, [self] {
            if (self)
                Toast::shared().show(ToastKind::success, self, UIText::text(u"sign_in_suceesfully"), std::nullopt, 3);
        });
    });
}

void SettingBuildInAPIView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The settings may have gained an address since the pane was made.
    applyAvailability();
    // A browser sign-in ends with the settings window.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

// Only observes: the event always goes on to the base class, so the window still hides or closes
// as usual.
bool SettingBuildInAPIView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
        endPendingBrowserSignIn();
    return QWidget::eventFilter(watched, event);
}

} // namespace varnolt
