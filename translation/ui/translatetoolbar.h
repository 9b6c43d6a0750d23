#pragma once

#include "editor/appstore.h"
#include "translation/ui/toolbartipitem.h"
#include "uikit/nibloadable.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QPropertyAnimation;

namespace varnolt {

class EventMonitor;
class PopUpButton;
class TranslateToolBarTipItem;
class ElidingLabel;

/// What the translate toolbar asks of its owner.
class TranslateToolbarable {
public:
    virtual ~TranslateToolbarable() = default;
    /// The editor state through which the stop action reaches the translation manager.
    virtual ModuleLocalPtr stateViewModel() const = 0;
    virtual void run() = 0;
    virtual void clearResults() = 0;
    virtual void selectLanguage(const QString &code) = 0;
};

/// The visible strip of the translate bar: the group's name, the source-language menu, the
/// progress and result counts, and the run and stop buttons. Ctrl+R runs it from any key press
/// its window receives, without taking the key from anyone.
class TranslateToolbar : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    /// How long the run and stop buttons take to swap.
    static constexpr int swapDurationMs = 200;

    explicit TranslateToolbar(QWidget *parent = nullptr);
    ~TranslateToolbar() override;

    /// Held weakly: the owner is a QObject.
    void setDelegate(TranslateToolbarable *delegate);
    TranslateToolbarable *delegate() const;

    const ToolBarTipItems &successItems() const { return m_successItems; }
    const ToolBarTipItems &errorItems() const { return m_errorItems; }
    const ToolBarTipItems &warnItems() const { return m_warnItems; }
    void setSuccessItems(const ToolBarTipItems &items);
    void setErrorItems(const ToolBarTipItems &items);
    void setWarnItems(const ToolBarTipItems &items);

    bool enableIcon() const { return m_enableIcon; }
    void setEnableIcon(bool enable);
    bool isEnable() const { return m_isEnable; }
    void setEnable(bool enable);

    virtual void startEventMonitor();
    virtual void showIdle();
    virtual void showRunning();
    virtual void showDone();
    virtual void showStopped();
    virtual void applyEnabled();

    void runAction();
    void stopAction();
    void onSelectMenu(const QString &identifier);

    QLabel *appIconImageView() const { return m_appIconImageView; }
    ElidingLabel *appNameLabel() const { return m_appNameLabel; }
    PopUpButton *languageButton() const { return m_languageButton; }
    /// The engine menu: its owner fills it.
    PopUpButton *engineButton() const { return m_engineButton; }
    TranslateToolBarTipItem *tipItemsView() const { return m_tipItemsView; }
    QAbstractButton *runButton() const { return m_runButton; }
    QAbstractButton *stopButton() const { return m_stopButton; }

private:
    /// Puts the parts the interface file lays out in one row into a layout that wraps them.
    void flowParts();
    void handleKeyDown(const QKeyEvent &event);
    /// Fades the stop button in or out over the swap duration; the run button changes at once.
    void animateStopButton(bool hidden);

    QLabel *m_appIconImageView;
    ElidingLabel *m_appNameLabel;
    PopUpButton *m_languageButton;
    PopUpButton *m_engineButton;
    QLabel *m_languageImageView;
    TranslateToolBarTipItem *m_tipItemsView;
    QAbstractButton *m_runButton;
    QAbstractButton *m_stopButton;
    ToolBarTipItems m_successItems;
    ToolBarTipItems m_errorItems;
    ToolBarTipItems m_warnItems;
    TranslateToolbarable *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_enableIcon = true;
    bool m_isEnable = false;
    std::unique_ptr<EventMonitor> m_eventMonitor;
    QPointer<QPropertyAnimation> m_swap;
};

} // namespace varnolt
