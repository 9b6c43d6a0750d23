#pragma once

#include "core/localizable.h"
#include "editor/appstore.h"
#include "platform/runtime/cancellable.h"
#include "translation/translatelanguages.h"
#include "translation/translateresult.h"
#include "translation/ui/toolbartipitem.h"
#include "translation/ui/translatetoolbar.h"
#include "uikit/forms/popupbutton.h"
#include "uikit/nibloadable.h"

#include <QSet>
#include <QWidget>

#include <vector>

namespace varnolt {

/// True when every element of `elements` is also in `list`; order and repeats do not matter.
template <typename T, typename Elements>
bool containsAll(const QList<T> &list, const Elements &elements)
{
    const QSet<T> present(list.cbegin(), list.cend());
    for (const auto &element : elements) {
        if (!present.contains(element))
            return false;
    }
    return true;
}

/// The translate bar, the main window's centred toolbar item: it follows the editor state of
/// the app store (the selected group, its languages, whether a translation runs and how far it
/// is), runs whole-group translation, and lists every batch result as a tip item.
class LocalizeTranslateToolBar : public QWidget,
                                 public NibLoadable,
                                 public TranslateResultSubscriber,
                                 public TranslateToolbarable,
                                 public MenuItemValidation {
    Q_OBJECT

public:
    explicit LocalizeTranslateToolBar(QWidget *parent = nullptr);
    ~LocalizeTranslateToolBar() override;

    TranslateToolbar *translateBar() const { return m_translateBar; }

    const ToolBarTipItems &successItems() const { return m_successItems; }
    const ToolBarTipItems &errorItems() const { return m_errorItems; }
    const ToolBarTipItems &warnItems() const { return m_warnItems; }

    virtual void setupTranslateBar();
    /// Enables and fills the bar for a group, or disables it (keeping what it showed).
    virtual void update(const FileGroupPtr &group);
    using QWidget::update;

    // TranslateToolbarable
    ModuleLocalPtr stateViewModel() const override { return m_stateViewModel; }
    /// Clears the results and translates every empty value of the selected group into every
    /// language but the source.
    void run() override;
    void clearResults() override;
    void selectLanguage(const QString &code) override;

    // TranslateResultSubscriber
    std::shared_ptr<EventBus> eventBus() const override;
    void translateResult(const TranslateResult &result) override;

    /// "the key" for one key, else "<n> keys".
    static QString scopeText(const TranslateScope &scope);

    /// The engine menu offers an engine once it is set up; the others say where to set them up.
    /// Its titles and states are those of the moment it opens.
    void updateEngineMenu();
    /// Chooses the engine of the setting "translateEngine" ("chatGPT", "google", "baidu").
    void selectEngine(const QString &identifier);
    /// Whether the engine named by the item can run now.
    bool validateMenuItem(const QAction *item) const override;

private:
    void bind();
    /// What keeps an engine from running now (no engine installed, or its account); none: ready.
    std::optional<TranslateErrorCode> engineMissing(TranslateEngine kind) const;
    LocalizeViewModel *viewModel() const;

    TranslateToolbar *m_translateBar;
    std::vector<Cancellable> m_bindings;
    ModuleLocalPtr m_stateViewModel;
    ToolBarTipItems m_successItems;
    ToolBarTipItems m_errorItems;
    ToolBarTipItems m_warnItems;
    ToolBarProgressItem m_progressItem;
};

} // namespace varnolt
