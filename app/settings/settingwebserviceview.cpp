/*
 * Lets the user enter, check and save the account of a web translation service. The base class
 * builds the frame of rows, messages and buttons, and the constructors of the Baidu and Google
 * views fill it through addRow. Those rows are read through rowValue, so saving, checking and the
 * test for completeness see the same text. The Google view also has a project id outside the
 * keychain, and overrides account, isComplete and saveSettings to bring it in.
 */
#include "app/settings/settingwebserviceview.h"

#include "app/settings/accountsave.h"
#include "text/uitext.h"
#include "uikit/forms/formfieldview.h"
#include "uikit/openpanel.h"

#include <QBoxLayout>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace varnolt {

namespace {

constexpr int kTitleWidth = 120;

void styleResult(QLabel *label, bool works)
{
    label->setStyleSheet(works ? QStringLiteral("color: #1e8e3e;") : QStringLiteral("color: #d93025;"));
}

/// What a row stores: its text without the blanks a paste brings at its ends; a PEM key keeps
/// the line break that ends it.
QString rowValue(const FormFieldView &row)
{
    // " abc " gives "abc", and a row of blanks gives an empty string, so it counts as not filled.
    // The trim also takes the line breaks after a PEM key, and exactly one is put back.
    const QString text = row.text().trimmed();
    return text.startsWith(u"-----BEGIN") ? text + u'\n' : text;
}

FormFieldView *makeRow(const QString &title)
{
    auto *row = new FormFieldView;
    row->titleLabel()->setText(title);
    row->titleLabel()->setMinimumWidth(kTitleWidth);
    return row;
}

} // namespace

SettingWebServiceView::SettingWebServiceView(TranslateEngine engine, QWidget *parent)
    : QWidget(parent), m_engine(engine)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // Stays empty here; its place above the messages and buttons is fixed now, and addRow and
    // addPlainRow fill it later.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    layout->addLayout(m_rowsLayout);

    // Messages stand under the fields, not under their titles.
    auto addMessage = [&](const QString &name, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->hide();
        auto *row = new QHBoxLayout;
        // 120 + 8 = 128 pixels of indent; a change of kTitleWidth moves titles and messages
        // together.
        row->addSpacing(kTitleWidth + 8);
        row->addWidget(label, 1);
        layout->addLayout(row);
        return label;
    };
    m_checkLabel = addMessage(QStringLiteral("checkLabel"), QString());
    m_storageNoticeLabel = addMessage(QStringLiteral("storageNoticeLabel"), UIText::text(u"web_keychain_memory_only"));

    m_buttons = new QHBoxLayout;
    m_buttons->addStretch(1);
    m_checkButton = new QPushButton(UIText::text(u"account_check"), this);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_saveButton = new QPushButton(UIText::text(u"save"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // The member is a QAbstractButton, which has no setDefault; the cast holds because the button
    // was made as a QPushButton just above.
    static_cast<QPushButton *>(m_saveButton)->setDefault(true);
    m_buttons->addWidget(m_checkButton);
    m_buttons->addWidget(m_saveButton);
    layout->addLayout(m_buttons);
    layout->addStretch(1);

    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { saveAction(); });
    connect(m_checkButton, &QAbstractButton::clicked, this, [this] { checkAction(); });
}

// Recording the key and view in m_rows is what makes a row count: saveAction stores it, account
// passes it on and isComplete requires it to be filled.
FormFieldView *SettingWebServiceView::addRow(Keys key, AppStoreFormField field, const QString &title, bool secret)
{
    FormFieldView *view = makeRow(title);
    view->setParent(this);
    view->setObjectName(rawValue(key));
    view->setField(field);
    view->setText(keychain().get(key).value_or(QString()));
    view->setSecurity(secret);
    m_rowsLayout->addWidget(view);
    m_rows.append({key, view});
    return view;
}

// The row is not entered in m_rows, so the subclass has to read, require and store it itself.
void SettingWebServiceView::addPlainRow(FormFieldView *row)
{
    row->setParent(this);
    m_rowsLayout->addWidget(row);
}

void SettingWebServiceView::addButton(QAbstractButton *button)
{
    button->setParent(this);
    // Index 0 lies before the stretch, so the button stands apart from Check and Save. If several
    // are added, the last one comes first.
    m_buttons->insertWidget(0, button);
}

FormFieldView *SettingWebServiceView::row(Keys key) const
{
    for (const Row &row : m_rows) {
        if (row.key == key)
            return row.view;
    }
    return nullptr;
}

WebServiceAccount SettingWebServiceView::account() const
{
    WebServiceAccount account;
    account.engine = m_engine;
    for (const Row &row : m_rows)
        account.items.insert(row.key, rowValue(*row.view));
    // A caller may have set an empty function, and calling that would throw, so the user's
    // settings are the fallback.
    account.addresses = addresses ? addresses() : TranslateServiceAddresses::fromSettings();
    return account;
}

bool SettingWebServiceView::isComplete() const
{
    return std::ranges::all_of(m_rows, [](const Row &row) { return !rowValue(*row.view).isEmpty(); });
}

void SettingWebServiceView::saveAction()
{
    AccountItems items;
    for (const Row &row : std::as_const(m_rows)) {
        const QString text = rowValue(*row.view);
        items.append({row.key, text.isEmpty() ? std::nullopt : std::optional<QString>(text)});
    }
    // Runs before the keychain save, which announces the change, so that the plain settings are
    // already stored by then.
    saveSettings();
    QPointer<SettingWebServiceView> self(this);
    saveAccountItems(items, this, UIText::text(u"web_keychain_memory_only"), [self](bool inMemory) {
        if (self)
            self->m_storageNoticeLabel->setVisible(inMemory);
    });
}

void SettingWebServiceView::checkAction()
{
    if (!isComplete()) {
        showCheckResult(UIText::text(u"account_check_incomplete"), false);
        return;
    }
    // Numbers the checks so that a late answer can be told apart: if check 2 starts while check 1
    // is still open, m_checks is 2 and the answer to 1 is dropped. The disabled button prevents
    // this for clicks, but checkAction can also be called directly.
    const int check = ++m_checks;
    m_checkLabel->setText(UIText::text(u"account_checking"));
    // Removes the green or red of the previous result while the check runs.
    m_checkLabel->setStyleSheet(QString());
    m_checkLabel->show();
    m_checkButton->setEnabled(false);
    QPointer<SettingWebServiceView> self(this);
    // account() is virtual, so the Google view's project id goes along. The values are taken now;
    // edits made during the check do not change what is checked.
    checkAccount(account(), [self, check](std::optional<QString> failure) {
        if (!self || check != self->m_checks)
            return;
        self->m_checkButton->setEnabled(true);
        if (failure)
            self->showCheckResult(UIText::format(u"account_check_failed", *failure), false);
        else
            self->showCheckResult(UIText::text(u"account_check_ok"), true);
    });
}

void SettingWebServiceView::showCheckResult(const QString &text, bool works)
{
    m_checkLabel->setText(text);
    styleResult(m_checkLabel, works);
    m_checkLabel->show();
}

SettingBaiduView::SettingBaiduView(QWidget *parent) : SettingWebServiceView(TranslateEngine::baidu, parent)
{
    addRow(Keys::baiduAppId, AppStoreFormField::baiduAppId, UIText::text(u"baidu_app_id"), false);
    addRow(Keys::baiduAppSecret, AppStoreFormField::baiduAppSecret, UIText::text(u"baidu_app_secret"), true);
}

// The rows appear in the order of these calls. The project id goes in through addPlainRow because
// it is kept in WebServiceSettings and not in the keychain.
SettingGoogleView::SettingGoogleView(QWidget *parent) : SettingWebServiceView(TranslateEngine::google, parent)
{
    addRow(Keys::googleEmail, AppStoreFormField::googleEmail, UIText::text(u"google_email"), false);
    m_projectRow = makeRow(UIText::text(u"google_project_id"));
    m_projectRow->setObjectName(QStringLiteral("googleProjectId"));
    m_projectRow->setText(WebServiceSettings::googleProjectId().value());
    addPlainRow(m_projectRow);
    addRow(Keys::googlePrivateKeyId, AppStoreFormField::googlePrivateKeyId, UIText::text(u"google_key_id"), false);
    FormFieldView *key =
        addRow(Keys::googlePrivateKey, AppStoreFormField::googlePrivateKey, UIText::text(u"google_private_key"), true);
    // A PEM key is some 1,700 characters: a few lines of it in view.
    key->textView()->setMaximumHeight(72);
    key->textView()->setMinimumHeight(72);
    key->textView()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_keyFileButton = new QPushButton(UIText::text(u"google_choose_key_file"));
    m_keyFileButton->setObjectName(QStringLiteral("keyFileButton"));
    addButton(m_keyFileButton);
    connect(m_keyFileButton, &QAbstractButton::clicked, this, [this] { chooseKeyFileAction(); });
}

void SettingGoogleView::chooseKeyFileAction()
{
    OpenPanelConfiguation configuration;
    configuration.title = UIText::text(u"google_choose_key_file");
    configuration.canChooseFiles = true;
    // The panel answers through a callback, and the view may be gone by the time a file is chosen.
    QPointer<SettingGoogleView> self(this);
    OpenPanel::shared().run(configuration, [self](const QUrl &url) {
        if (self)
            self->readKeyFile(url.toLocalFile());
    });
}

// Tries the file as a service account's JSON first and as a bare PEM key second. Rows change only
// once a key is found, so a refused file leaves them as they were. Nothing is stored here; that
// waits for Save.
bool SettingGoogleView::readKeyFile(const QString &path)
{
    QFile file(path);
    // A key file is a few kilobytes; anything far larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) {
        showCheckResult(UIText::format(u"google_key_file_unreadable", path), false);
        return false;
    }
    // At most 1,048,576 bytes are read, because the size is tested first.
    const QByteArray bytes = file.readAll();
    // Bytes that are not a JSON object, such as a PEM file, give an empty object and thus an empty
    // privateKey, which leads to the PEM branch.
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    const QString privateKey = json.value(u"private_key").toString();
    if (!privateKey.isEmpty()) {
        row(Keys::googlePrivateKey)->setText(privateKey);
        // A name the JSON lacks gives an empty string and clears its row, so no value of an
        // earlier account stays beside the new key.
        row(Keys::googleEmail)->setText(json.value(u"client_email").toString());
        row(Keys::googlePrivateKeyId)->setText(json.value(u"private_key_id").toString());
        m_projectRow->setText(json.value(u"project_id").toString());
    } else if (bytes.trimmed().startsWith("-----BEGIN") && bytes.contains("PRIVATE KEY-----")) {
        // A PEM file brings only the key, so e-mail, key id and project stay as they are.
        row(Keys::googlePrivateKey)->setText(QString::fromUtf8(bytes.trimmed()) + u'\n');
    } else {
        showCheckResult(UIText::format(u"google_key_file_unreadable", path), false);
        return false;
    }
    // An earlier result or error no longer describes what the rows hold.
    checkLabel()->hide();
    return true;
}

WebServiceAccount SettingGoogleView::account() const
{
    WebServiceAccount account = SettingWebServiceView::account();
    // Replaces the project id that came with the addresses, so a check uses the row even before it
    // is saved.
    account.addresses.googleProjectId = m_projectRow->text().trimmed();
    return account;
}

bool SettingGoogleView::isComplete() const
{
    // The project row is not in m_rows, so the base test does not see it.
    return SettingWebServiceView::isComplete() && !m_projectRow->text().trimmed().isEmpty();
}

void SettingGoogleView::saveSettings()
{
    // An emptied row is stored as an empty string.
    WebServiceSettings::googleProjectId().set(m_projectRow->text().trimmed());
}

} // namespace varnolt
