#pragma once

#include "uikit/nibloadable.h"

#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace varnolt {

/// The chat service's address and API key, kept in the keychain (items chatAPIURL and
/// chatAPIKey). The address is a base URL, checked like the chat client checks it and stored
/// whole; an empty one removes the item, an empty key is stored empty. A save says it succeeded,
/// and announces the change 0.3 s later, only when both keychain writes did; when the keychain
/// can keep the values only in memory for this run, the view says so. The fields are read from
/// the keychain once, when the view is made.
class SettingOpenAPIKeyView final : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit SettingOpenAPIKeyView(QWidget *parent = nullptr);

    struct Fields {
        std::optional<QString> host; ///< none: remove the item
        QString key;
    };
    /// The fields as they would be stored; none, with the check's message under the host field,
    /// when the host cannot be used.
    std::optional<Fields> readFields();

    void saveAction();
    void getAPIKeyAction();

    QLineEdit *hostField() const { return m_hostField; }
    QLineEdit *apiKeyField() const { return m_apiKeyField; }
    QAbstractButton *saveButton() const { return m_saveButton; }
    QLabel *getAPIKeyLabel() const { return m_getAPIKeyLabel; }
    QLabel *hostMessageLabel() const { return m_hostMessageLabel; }
    QLabel *storageNoticeLabel() const { return m_storageNoticeLabel; }

    /// The page where the chat service hands out API keys.
    static QString apiKeyPage() { return QStringLiteral("https://platform.openai.com/account/api-keys"); }

private:
    void setUp();

    QLineEdit *m_hostField;
    QLineEdit *m_apiKeyField;
    QAbstractButton *m_saveButton;
    QLabel *m_getAPIKeyLabel;
    QAbstractButton *m_getAPIKeyButton;
    QLabel *m_hostMessageLabel;
    QLabel *m_storageNoticeLabel;
};

} // namespace varnolt
