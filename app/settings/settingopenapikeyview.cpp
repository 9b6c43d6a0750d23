#include "app/settings/settingopenapikeyview.h"

#include "chat/chatclient.h"
#include "core/storage/keys.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "translation/translatemanager.h"
#include "uikit/toast/toast.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace varnolt {

namespace {

// Failures after which the keychain still holds the value, in memory, for this run.
bool keptInMemory(const Error &error)
{
    const auto *failure = errorAs<SecretStoreError>(error);
    return failure
           && (failure->kind() == SecretStoreError::Kind::unavailable || failure->kind() == SecretStoreError::Kind::other);
}

} // namespace

SettingOpenAPIKeyView::SettingOpenAPIKeyView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_hostField = outlet<QLineEdit>(QStringLiteral("hostField"));
    m_apiKeyField = outlet<QLineEdit>(QStringLiteral("apiKeyField"));
    m_saveButton = outlet<QAbstractButton>(QStringLiteral("saveButton"));
    m_getAPIKeyLabel = outlet<QLabel>(QStringLiteral("getAPIKeyLabel"));
    m_getAPIKeyButton = outlet<QAbstractButton>(QStringLiteral("getAPIKeyButton"));
    m_hostMessageLabel = outlet<QLabel>(QStringLiteral("hostMessageLabel"));
    m_storageNoticeLabel = outlet<QLabel>(QStringLiteral("storageNoticeLabel"));
    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { saveAction(); });
    connect(m_getAPIKeyButton, &QAbstractButton::clicked, this, [this] { getAPIKeyAction(); });
    setUp();
}

void SettingOpenAPIKeyView::setUp()
{
    m_hostField->setText(keychain().get(Keys::chatAPIURL).value_or(QString()));
    m_apiKeyField->setText(keychain().get(Keys::chatAPIKey).value_or(QString()));
    m_apiKeyField->setEchoMode(QLineEdit::Password);
    m_hostField->setPlaceholderText(UIText::text(u"chat_host_placeholder"));
    outlet<QLabel>(QStringLiteral("hostLabel"))->setText(UIText::text(u"chat_host"));
    outlet<QLabel>(QStringLiteral("apiKeyLabel"))->setText(UIText::text(u"chat_api_key"));
    m_saveButton->setText(UIText::text(u"save"));
    m_getAPIKeyLabel->setText(UIText::text(u"get_api_key"));
    m_getAPIKeyButton->setText(QUrl(apiKeyPage()).host());
    m_getAPIKeyButton->setToolTip(apiKeyPage());
    m_hostMessageLabel->hide();
    m_storageNoticeLabel->setText(UIText::text(u"keychain_memory_only"));
    m_storageNoticeLabel->hide();
}

std::optional<SettingOpenAPIKeyView::Fields> SettingOpenAPIKeyView::readFields()
{
    const QString hostText = m_hostField->text();
    if (!hostText.isEmpty()) {
        if (const std::optional<QString> refused = chat::validateChatHost(hostText)) {
            m_hostMessageLabel->setText(*refused);
            m_hostMessageLabel->show();
            return std::nullopt;
        }
    }
    m_hostMessageLabel->hide();
    return Fields{hostText.isEmpty() ? std::nullopt : std::optional<QString>(hostText), m_apiKeyField->text()};
}

void SettingOpenAPIKeyView::saveAction()
{
    const std::optional<Fields> fields = readFields();
    if (!fields)
        return;

    // Both writes report back; the outcome is shown once both are in.
    struct Outcome {
        int pending = 2;
        QList<std::pair<Keys, Error>> failures;
    };
    auto outcome = std::make_shared<Outcome>();
    QPointer<SettingOpenAPIKeyView> self(this);
    const auto finished = [self, outcome](Keys key, std::expected<void, Error> result) {
        mainQueue().post([self, outcome, key, result = std::move(result)] {
            if (!result)
                outcome->failures.append({key, result.error()});
            if (--outcome->pending > 0)
                return;
            const bool inMemory = !outcome->failures.isEmpty()
                                  && std::ranges::all_of(outcome->failures, [](const auto &f) { return keptInMemory(f.second); });
            if (!outcome->failures.isEmpty() && !inMemory) {
                const auto &[failedKey, error] = *std::ranges::find_if(
                    outcome->failures, [](const auto &f) { return !keptInMemory(f.second); });
                if (self)
                    Toast::shared().show(ToastKind::error, self, UIText::format(u"keychain_write_failed", keychain().itemName(failedKey)),
                                         error->message(), 3);
                return;
            }
            if (self) {
                self->m_storageNoticeLabel->setVisible(inMemory);
                if (inMemory)
                    Toast::shared().show(ToastKind::warning, self, UIText::text(u"keychain_memory_only"), std::nullopt, 3);
                else
                    Toast::shared().show(ToastKind::success, self, UIText::text(u"save_success"), std::nullopt, 3);
            }
            mainQueue().postAfter(300, [] {
                NotificationCenter::defaultCenter().post(TranslateManager::accountSettingChangesNotification());
            });
        });
    };
    keychain().set(fields->key, Keys::chatAPIKey, [finished](auto result) { finished(Keys::chatAPIKey, std::move(result)); });
    keychain().set(fields->host, Keys::chatAPIURL, [finished](auto result) { finished(Keys::chatAPIURL, std::move(result)); });
}

void SettingOpenAPIKeyView::getAPIKeyAction()
{
    QDesktopServices::openUrl(QUrl(apiKeyPage()));
}

} // namespace varnolt
