#pragma once

#include "app/account/hostedbackend.h"
#include "platform/runtime/cancellable.h"
#include "uikit/nibloadable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace varnolt {

class Supabaser;
struct Notification;

/// The hosted account in the Account pane: sign up, sign in with e-mail and password or in the
/// browser (Google, GitHub, Twitter), sign out. Shows the signed-in state that the account
/// publishes, a loading toast while a request runs and a toast for every outcome; completes the
/// browser sign-in from the "OAuthCallBack" notification. A browser sign-in still waiting ends
/// when another action starts or the settings window closes.
class SettingBuildInAPIView final : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit SettingBuildInAPIView(QWidget *parent = nullptr);
    ~SettingBuildInAPIView() override;

    void registerAction();
    void signInAction();
    void signOutAction();
    /// `tag` is the pressed button's: 1000 Google, 1001 GitHub, 1002 Twitter.
    void socialActon(int tag);
    void onOAuthCallback(const Notification &notification);

    /// Applies the signed-in (a user) or signed-out state.
    void applyAccountState(const std::optional<User> &user);

    /// How the browser is opened; the desktop's default browser unless replaced (tests).
    static void setURLOpener(std::function<bool(const QUrl &)> opener);

    QLabel *accountLabel() const { return m_accountLabel; }
    QLineEdit *emailField() const { return m_emailField; }
    QLineEdit *passwordField() const { return m_passwordField; }
    QAbstractButton *registerButton() const { return m_registerButton; }
    QAbstractButton *signInButton() const { return m_signInButton; }
    QAbstractButton *signOutButton() const { return m_signOutButton; }
    QWidget *passStackView() const { return m_passStackView; }
    QAbstractButton *googleButton() const { return m_googleButton; }
    QAbstractButton *githubButton() const { return m_githubButton; }
    QAbstractButton *twitterButton() const { return m_twitterButton; }
    /// Why the account cannot be used (no service configured); hidden while it can.
    QLabel *unavailableLabel() const { return m_unavailableLabel; }
    /// Enables the fields and buttons while the account service is configured; otherwise says
    /// why, with them disabled.
    void applyAvailability();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp();
    void passwordAction(bool signUp);
    void presentLoading();
    void endPendingBrowserSignIn();

    // Kept alive while the view exists, even if the shared account is replaced.
    std::shared_ptr<Supabaser> m_account;
    Supabaser &m_supabaser;
    CancellableSet m_bindings;
    Cancellable m_callbackObserver;
    QPointer<QWidget> m_watchedWindow;
    bool m_browserSignInShown = false;

    QWidget *m_stackView;
    QLabel *m_accountLabel;
    QLabel *m_unavailableLabel = nullptr;
    QLineEdit *m_emailField;
    QLineEdit *m_passwordField;
    QAbstractButton *m_registerButton;
    QAbstractButton *m_signInButton;
    QAbstractButton *m_signOutButton;
    QWidget *m_passStackView;
    QAbstractButton *m_googleButton;
    QAbstractButton *m_githubButton;
    QAbstractButton *m_twitterButton;
};

} // namespace varnolt
