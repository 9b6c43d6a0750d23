#include "gallery.h"

#include "uikit/forms/formfieldview.h"
#include "uikit/forms/formmenuview.h"
#include "uikit/forms/formrows.h"
#include "uikit/imageassets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace varnolt::gallery {

namespace {

QList<MenuItem> languages()
{
    return {MenuItem{QStringLiteral("English"), QStringLiteral("en")},
            MenuItem{QStringLiteral("简体中文"), QStringLiteral("zh-Hans")},
            MenuItem{QStringLiteral("日本語"), QStringLiteral("ja")},
            MenuItem{QString(), QString(), QIcon(), true},
            MenuItem{QStringLiteral("Deutsch 🇩🇪"), QStringLiteral("de")}};
}

QWidget *form()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *title = new FormTitleView;
    title->setField(AppStoreFormTitle(AppStoreFormTitle::translate));
    layout->addWidget(title);

    // A pop-up showing its selection, and a pull-down whose face is its first item.
    auto *source = new FormMenuView;
    source->setParams(FormMenuParams{nullptr, [](const QString &) {}, FormMenuType::soureLang, languages()});
    source->select({QStringLiteral("zh-Hans")});
    layout->addWidget(source);
    auto *support = new FormMenuView;
    QList<MenuItem> supported = languages();
    supported.prepend(MenuItem{QStringLiteral("3 languages"), QStringLiteral("language"),
                               imageAsset(SymbolName::globe)});
    support->setParams(FormMenuParams{nullptr, [](const QString &) {}, FormMenuType::supportLangs, supported});
    support->select({QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("de")});
    layout->addWidget(support);
    auto *folder = new FormMenuView;
    folder->setParams(FormMenuParams{nullptr, [](const QString &) {}, FormMenuType::localizeProject, languages()});
    layout->addWidget(folder);

    auto *name = new FormFieldView;
    name->setField(AppStoreFormField::appName);
    name->titleLabel()->setText(QStringLiteral("Name"));
    name->setText(QStringLiteral("本地化 Übersetzung 🎉"));
    layout->addWidget(name);
    auto *key = new FormFieldView;
    key->setField(AppStoreFormField::chatAPIKey);
    key->titleLabel()->setText(QStringLiteral("API key"));
    key->setSecurity(true);
    key->setText(QStringLiteral("sk-secret-🔑"));
    layout->addWidget(key);
    auto *empty = new FormFieldView;
    empty->setField(AppStoreFormField::tabName);
    empty->titleLabel()->setText(QStringLiteral("Tab"));
    empty->textView()->setPlaceholder(QStringLiteral("Tab name · 标签名"));
    layout->addWidget(empty);

    auto *kind = new FormSegmentView;
    kind->setField(AppStoreSegmentForm::localProjectType);
    layout->addWidget(kind);
    auto *mode = new FormSegmentView;
    mode->setField(AppStoreSegmentForm::loadMode);
    layout->addWidget(mode);

    auto *date = new FormDatePickerView;
    date->titleLabel()->setText(QStringLiteral("Release"));
    layout->addWidget(date);
    auto *check = new FormCheckView;
    check->checkButton()->setText(QStringLiteral("Custom configuration file"));
    layout->addWidget(check);
    auto *edit = new FormEditView;
    edit->titleLabel()->setText(QStringLiteral("Project"));
    edit->textLabel()->setText(QStringLiteral("~/Projects/应用"));
    layout->addWidget(edit);
    auto *radio = new FormRadioButtonsView;
    radio->titleLabel()->setText(QStringLiteral("Notify"));
    layout->addWidget(radio);

    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    for (AppStoreButtonForm field : {AppStoreButtonForm::save, AppStoreButtonForm::deleteProject,
                                     AppStoreButtonForm::startWatchProject}) {
        auto *button = new FormButtonView;
        button->setField(field);
        row->addWidget(button);
    }
    layout->addWidget(buttons);
    column->setMinimumWidth(380);
    return column;
}

// The two menus as they drop down, drawn beside the form.
QWidget *openMenus()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    for (bool pullDown : {false, true}) {
        auto *button = new PopUpButton;
        button->setPullsDown(pullDown);
        QList<MenuItem> items = languages();
        if (pullDown)
            items.prepend(MenuItem{QStringLiteral("Languages"), QStringLiteral("language")});
        button->setMenu(FormMenuParams{nullptr, [](const QString &) {},
                                       pullDown ? FormMenuType::supportLangs : FormMenuType::localXMLLang, items});
        button->update({pullDown ? QStringLiteral("en") : QStringLiteral("ja")}, {}, {}, {});
        if (pullDown)
            button->item(QStringLiteral("de"))->setChecked(true);
        QMenu *menu = button->menu();
        menu->ensurePolished();
        menu->adjustSize();
        auto *picture = new QLabel;
        picture->setPixmap(menu->grab());
        layout->addWidget(new QLabel(pullDown ? QStringLiteral("Pull-down") : QStringLiteral("Pop-up")));
        layout->addWidget(picture);
        button->setParent(column);
        button->hide();
    }
    layout->addStretch(1);
    return column;
}

} // namespace

Section formsSection()
{
    return {QStringLiteral("forms"), QStringLiteral("Form rows and pop-up menus"), [] {
                return lightAndDark([] {
                    auto *pair = new QWidget;
                    auto *layout = new QHBoxLayout(pair);
                    layout->setContentsMargins(0, 0, 0, 0);
                    layout->setSpacing(16);
                    layout->addWidget(form(), 0, Qt::AlignTop);
                    layout->addWidget(openMenus(), 0, Qt::AlignTop);
                    return pair;
                });
            }};
}

} // namespace varnolt::gallery
