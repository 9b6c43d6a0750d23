/*
 * Edits the chat service's address and API key. The constructor loads the form and setUp fills it
 * from the keychain; Save runs the input through readFields, which checks the address, and hands
 * both values to saveAccountItems. The result comes back in a callback, which shows or hides the
 * notice about storage in memory.
 */
#include "app/settings/settingopenapikeyview.h"

#include "app/settings/accountsave.h"

#include "chat/chatclient.h"
#include "core/storage/keys.h"
#include "text/uitext.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

namespace varnolt {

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
    // An item the keychain does not hold leaves its field empty.
    m_hostField->setText(keychain().get(Keys::chatAPIURL).value_or(QString()));
    m_apiKeyField->setText(keychain().get(Keys::chatAPIKey).value_or(QString()));
    m_apiKeyField->setEchoMode(QLineEdit::Password);
    m_hostField->setPlaceholderText(UIText::text(u"chat_host_placeholder"));
    outlet<QLabel>(QStringLiteral("hostLabel"))->setText(UIText::text(u"chat_host"));
    outlet<QLabel>(QStringLiteral("apiKeyLabel"))->setText(UIText::text(u"chat_api_key"));
    m_saveButton->setText(UIText::text(u"save"));
    m_getAPIKeyLabel->setText(UIText::text(u"get_api_key"));
    // The button shows only the host name of the page; the tooltip has the full address.
    m_getAPIKeyButton->setText(QUrl(apiKeyPage()).host());
    m_getAPIKeyButton->setToolTip(apiKeyPage());
    m_hostMessageLabel->hide();
    m_storageNoticeLabel->setText(UIText::text(u"keychain_memory_only"));
    m_storageNoticeLabel->hide();
}

// Returning none stops saveAction before anything is written, so a refused address holds back the
// key as well.
std::optional<SettingOpenAPIKeyView::Fields> SettingOpenAPIKeyView::readFields()
{
    const QString hostText = m_hostField->text();
    // An empty address skips the check, because it asks for the item to be removed and is not a
    // mistake to report.
    if (!hostText.isEmpty()) {
        if (const std::optional<QString> refused = chat::validateChatHost(hostText)) {
            m_hostMessageLabel->setText(*refused);
            m_hostMessageLabel->show();
            return std::nullopt;
        }
    }
    // Takes away the message of an earlier refused attempt once the address passes.
    m_hostMessageLabel->hide();
    return Fields{hostText.isEmpty() ? std::nullopt : std::optional<QString>(hostText), m_apiKeyField->text()};
}

void SettingOpenAPIKeyView::saveAction()
{
    const std::optional<Fields> fields = readFields();
    if (!fields)
        return;

    // The callback holds a QPointer, which turns null if the view is destroyed before the answer
    // comes.
    QPointer<SettingOpenAPIKeyView> self(this);
    saveAccountItems({{Keys::chatAPIKey, fields->key}, {Keys::chatAPIURL, fields->host}}, this,
                     UIText::text(u"keychain_memory_only"), [self](bool inMemory) {
                         if (self)
                             self->m_storageNoticeLabel->setVisible(inMemory);
                     });
}

void SettingOpenAPIKeyView::getAPIKeyAction()
{
    QDesktopServices::openUrl(QUrl(apiKeyPage()));
}

} // namespace varnolt
