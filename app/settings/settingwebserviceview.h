#pragma once

#include "core/storage/keys.h"
#include "translation/accountcheck.h"
#include "uikit/forms/formtypes.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace varnolt {

class FormFieldView;

/// The account of a web translation service in the Account pane: one form row per item, kept in
/// the keychain (never a file), read once when the view is made. Save stores them (an empty row
/// removes its item) and announces the change; Check Account asks the service for one word with
/// what the rows hold, saved or not, and says whether the account works.
class SettingWebServiceView : public QWidget {
    Q_OBJECT

public:
    SettingWebServiceView(TranslateEngine engine, QWidget *parent = nullptr);

    TranslateEngine engine() const { return m_engine; }
    /// The row of a keychain item, or null.
    FormFieldView *row(Keys key) const;
    QAbstractButton *saveButton() const { return m_saveButton; }
    QAbstractButton *checkButton() const { return m_checkButton; }
    /// What the last check said (shown under the rows).
    QLabel *checkLabel() const { return m_checkLabel; }
    QLabel *storageNoticeLabel() const { return m_storageNoticeLabel; }

    void saveAction();
    void checkAction();

    /// The account as the rows hold it.
    virtual WebServiceAccount account() const;
    /// Whether every row the service needs is filled.
    virtual bool isComplete() const;

    /// Where the check's requests go; the user's settings unless replaced (tests).
    std::function<TranslateServiceAddresses()> addresses = &TranslateServiceAddresses::fromSettings;

protected:
    /// Adds a row for `key` (its title from `title`); a secret one shows one "*" per character.
    FormFieldView *addRow(Keys key, AppStoreFormField field, const QString &title, bool secret);
    /// Adds a row that is not a keychain item, above the buttons.
    void addPlainRow(FormFieldView *row);
    /// Adds a button at the start of the button row.
    void addButton(QAbstractButton *button);
    /// Says `text` under the rows, as a success or a failure.
    void showCheckResult(const QString &text, bool works);
    /// Stores what is not a keychain item; nothing by default.
    virtual void saveSettings() {}

private:
    struct Row {
        Keys key;
        FormFieldView *view;
    };

    TranslateEngine m_engine;
    QList<Row> m_rows;
    QVBoxLayout *m_rowsLayout;
    QHBoxLayout *m_buttons;
    QAbstractButton *m_saveButton;
    QAbstractButton *m_checkButton;
    QLabel *m_checkLabel;
    QLabel *m_storageNoticeLabel;
    int m_checks = 0; ///< checks started; only the last one's answer is shown
};

/// Baidu Translate: app id and secret key.
class SettingBaiduView final : public SettingWebServiceView {
    Q_OBJECT

public:
    explicit SettingBaiduView(QWidget *parent = nullptr);
};

/// The cloud translation service: the service account's e-mail, key id and private key, and the
/// project it bills (a setting, "googleProjectId"). A service-account key file from the cloud
/// console fills them all; a PEM file fills the private key.
class SettingGoogleView final : public SettingWebServiceView {
    Q_OBJECT

public:
    explicit SettingGoogleView(QWidget *parent = nullptr);

    FormFieldView *projectRow() const { return m_projectRow; }
    QAbstractButton *keyFileButton() const { return m_keyFileButton; }

    void chooseKeyFileAction();
    /// Fills the rows from a key file; false, with the reason shown, when it holds no key.
    bool readKeyFile(const QString &path);

    WebServiceAccount account() const override;
    bool isComplete() const override;

protected:
    void saveSettings() override;

private:
    FormFieldView *m_projectRow;
    QAbstractButton *m_keyFileButton;
};

} // namespace varnolt
