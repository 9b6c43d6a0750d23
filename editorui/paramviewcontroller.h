#pragma once

#include "core/language.h"
#include "editor/appstore.h"
#include "platform/runtime/cancellable.h"
#include "uikit/alert.h"
#include "uikit/forms/popupbutton.h"
#include "uikit/nibloadable.h"

#include <QWidget>

class QPushButton;

namespace varnolt {

class FormButtonView;
class FormFieldView;
class FormMenuView;
class FormTitleView;
class NestScrollView;

/// The language items of the language menus: the 19 common languages, a separator, the rest.
QList<MenuItem> languageMenuItems();

/// The translation settings of the editor and the selected project: source language, the
/// languages of the selected group (checking adds one at once, unchecking asks first), the chat
/// model, a hidden server menu, and a button that deletes the project after confirmation.
class LocalizedParamView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit LocalizedParamView(QWidget *parent = nullptr);
    ~LocalizedParamView() override;

    FormTitleView *translateTitleView() const { return m_translateTitleView; }
    FormMenuView *sourLangMenuView() const { return m_sourLangMenuView; }
    FormMenuView *supportLangsMenuView() const { return m_supportLangsMenuView; }
    FormMenuView *serverMenuView() const { return m_serverMenuView; }
    FormMenuView *modelMenuView() const { return m_modelMenuView; }
    FormTitleView *configTitleView() const { return m_configTitleView; }
    FormButtonView *saveButtonView() const { return m_saveButtonView; }
    QPushButton *helpButton() const { return m_helpButton; }
    const ModuleLocalPtr &stateViewModel() const { return m_stateViewModel; }

    void updateSupportLangsMenu(const QStringList &codes);

    void onSelectSourceLang(const QString &identifier);
    void onSelectSupportLang(const QString &identifier);
    void onSelectServer(const QString &identifier);
    void onSelectModel(const QString &identifier);
    void confirmRemoveLanguage(AlertButton button, Language language);
    void confirmRemoveProject(AlertButton button);
    void helpAction();

private:
    void bind(const ModuleLocalPtr &state);
    void updateSourceMenu(const QStringList &enabledCodes);
    QStringList supportCodes() const;

    FormTitleView *m_translateTitleView;
    FormMenuView *m_sourLangMenuView;
    FormMenuView *m_supportLangsMenuView;
    FormMenuView *m_serverMenuView;
    FormMenuView *m_modelMenuView;
    FormTitleView *m_configTitleView;
    FormFieldView *m_field1View;
    FormFieldView *m_field2View;
    FormFieldView *m_field3View;
    FormButtonView *m_saveButtonView;
    QPushButton *m_helpButton;
    ModuleLocalPtr m_stateViewModel;
    CancellableSet m_bindings;
};

/// The right-hand pane: the parameter view in a scroll view, 15 pixels from the leading edge,
/// 10 from the trailing one and the top, 15 from the bottom.
class ParamViewController : public QWidget {
    Q_OBJECT

public:
    explicit ParamViewController(QWidget *parent = nullptr);

    NestScrollView *scrollView() const { return m_scrollView; }
    LocalizedParamView *localParamView() const { return m_localParamView; }
    /// As wide as the rows' labels and menus need with the pane's margins: narrower, they
    /// would be cut.
    QSize minimumSizeHint() const override;

private:
    NestScrollView *m_scrollView;
    LocalizedParamView *m_localParamView;
};

/// Stores the source language the editor translates from ("localizeSourceLang").
void storeSourceLanguage(LocalizeViewModel &viewModel, const QString &code);

} // namespace varnolt
