/*
 * Turns clicks, Ctrl+R and language picks into calls on a delegate and keeps the run and stop
 * buttons in step with what happens. Starting and stopping go through runAction() and
 * stopAction(), which call the delegate first and set the look afterwards; the delegate in turn
 * hands back result lists, which are kept here and passed to the tip view. One enabled flag
 * governs the controls and the shortcut, and is what the run button returns to after a run. The
 * stop button fades in and out through animateStopButton().
 */
#include "translation/ui/translatetoolbar.h"

#include "editor/localizeviewmodel.h"
#include "text/uitext.h"
#include "translation/translatebyscope.h"
#include "translation/translatemanager.h"
#include "translation/ui/registertranslationwidgets.h"
#include "translation/ui/translatetoolbartipitem.h"
#include "uikit/eventmonitor.h"
#include "uikit/flowlayout.h"
#include "uikit/forms/popupbutton.h"
#include "uikit/imageassets.h"
#include "uikit/smallviews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>

namespace varnolt {

TranslateToolbar::TranslateToolbar(QWidget *parent)
    : QWidget(parent), NibLoadable((registerTranslationUiWidgets(), this))
{
    loadFromNib();
    m_appIconImageView = outlet<QLabel>(QStringLiteral("appIconImageView"));
    m_appNameLabel = outlet<ElidingLabel>(QStringLiteral("appNameLabel"));
    m_languageButton = outlet<PopUpButton>(QStringLiteral("languageButton"));
    m_engineButton = outlet<PopUpButton>(QStringLiteral("engineButton"));
    m_languageImageView = outlet<QLabel>(QStringLiteral("languageImageView"));
    m_tipItemsView = outlet<TranslateToolBarTipItem>(QStringLiteral("tipItemsView"));
    m_runButton = outlet<QAbstractButton>(QStringLiteral("runButton"));
    m_stopButton = outlet<QAbstractButton>(QStringLiteral("stopButton"));
    flowParts();

    m_appIconImageView->setPixmap(QApplication::windowIcon().pixmap(18, 18));
    m_runButton->setIcon(templateIcon(imageAsset(SymbolName::playCircle)));
    m_stopButton->setIcon(templateIcon(imageAsset(u"stop.circle")));
    m_runButton->setToolTip(UIText::text(u"translate"));
    m_stopButton->setHidden(true);
    connect(m_runButton, &QAbstractButton::clicked, this, [this] { runAction(); });
    connect(m_stopButton, &QAbstractButton::clicked, this, [this] { stopAction(); });

    applyEnabled();
    startEventMonitor();
    m_languageButton->setToolTip(UIText::text(u"source_lang"));
    m_engineButton->setToolTip(UIText::text(u"translation_engine"));
}

void TranslateToolbar::flowParts()
{
    // The parts go on as many lines as the bar's width needs: at the narrowest window the bar
    // still reads whole, with nothing cut or covered, in the toolbar or in its overflow.
    QWidget *content = m_appNameLabel->parentWidget();
    QLayout *row = content->layout();
    auto *flow = new FlowLayout;
    flow->setSpacing(row->spacing());
    flow->setContentsMargins(row->contentsMargins());
    // takeAt() hands the item over, so it is deleted here; its widget belongs to the parent and
    // lives on. Items without a widget, such as spacers, are dropped.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *part = item->widget())
            flow->addWidget(part);
        delete item;
    }
    // A widget that still has a layout does not accept another, so the old one goes first.
    delete row;
    content->setLayout(flow);
}

TranslateToolbar::~TranslateToolbar()
{
    // Stopped first, so that no key press reaches the bar while it is being taken apart.
    if (m_eventMonitor)
        m_eventMonitor->stop();
}

void TranslateToolbar::setDelegate(TranslateToolbarable *delegate)
{
    m_delegate = delegate;
    // For a delegate that is no QObject the cast gives null, and delegate() then answers as if
    // none were set.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
}

TranslateToolbarable *TranslateToolbar::delegate() const
{
    return m_delegateObject ? m_delegate : nullptr;
}

void TranslateToolbar::setSuccessItems(const ToolBarTipItems &items)
{
    m_successItems = items;
    m_tipItemsView->successItems = items;
    m_tipItemsView->setSuccessCount(items);
}

void TranslateToolbar::setErrorItems(const ToolBarTipItems &items)
{
    m_errorItems = items;
    m_tipItemsView->errorItems = items;
    m_tipItemsView->setErrorCount(items);
}

void TranslateToolbar::setWarnItems(const ToolBarTipItems &items)
{
    m_warnItems = items;
    m_tipItemsView->warnItems = items;
    m_tipItemsView->setWarnCount(items);
}

void TranslateToolbar::setEnableIcon(bool enable)
{
    m_enableIcon = enable;
    m_appIconImageView->setHidden(!enable);
}

void TranslateToolbar::setEnable(bool enable)
{
    m_isEnable = enable;
    applyEnabled();
}

void TranslateToolbar::startEventMonitor()
{
    QPointer<TranslateToolbar> self(this);
    m_eventMonitor = std::make_unique<EventMonitor>(QList<QEvent::Type>{QEvent::KeyPress}, MonitorScope::local,
                                                    [self](QEvent *event) {
                                                        if (self)
                                                            self->handleKeyDown(*static_cast<QKeyEvent *>(event));
                                                    });
    m_eventMonitor->start();
}

void TranslateToolbar::handleKeyDown(const QKeyEvent &event)
{
    // Auto-repeat is dropped, so holding the keys down starts one run, not a series.
    if (event.key() != Qt::Key_R || event.isAutoRepeat())
        return;
    // Exactly Ctrl: Shift, Alt or Meta held as well spoil the shortcut.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::ControlModifier)
        return;
    // Only while the bar's own window is the active one.
    if (!window()->isActiveWindow())
        return;
    if (m_isEnable)
        runAction();
}

void TranslateToolbar::runAction()
{
    TranslateToolbarable *owner = delegate();
    if (!owner)
        return;
    // The translate bar's run() clears the old results, which brings back the idle look, so the
    // running look has to follow it; the other way round the stop button would be faded out again.
    owner->run();
    showRunning();
    m_tipItemsView->setState(ToolBarProgressState::loading);
}

void TranslateToolbar::stopAction()
{
    TranslateToolbarable *owner = delegate();
    if (!owner)
        return;
    if (const ModuleLocalPtr state = owner->stateViewModel(); state && state->publisher) {
        TranslateManager *manager = translationManager(*state->publisher);
        if (manager && manager->isTranslating().value())
            manager->operationQueue().cancelAllOperations();
    }
    // This resets the bar to idle and the progress state to none, so the stopped look and the
    // cancel state come after it.
    owner->clearResults();
    showStopped();
    m_tipItemsView->setState(ToolBarProgressState::cancel);
}

void TranslateToolbar::onSelectMenu(const QString &identifier)
{
    if (identifier.isEmpty())
        return;
    if (TranslateToolbarable *owner = delegate())
        owner->selectLanguage(identifier);
}

// The engine button is left out, so an engine can be picked while no group is selected.
void TranslateToolbar::applyEnabled()
{
    m_runButton->setEnabled(m_isEnable);
    m_languageButton->setEnabled(m_isEnable);
    m_stopButton->setEnabled(m_isEnable);
    m_tipItemsView->setEnable(m_isEnable);
}

void TranslateToolbar::animateStopButton(bool hidden)
{
    // Stopping midway does not emit finished, so a fade-out cut short does not hide the button
    // that is now to be shown. The opacity stays where it was: a fade-out stopped at 0.4 is
    // followed by a fade-in from 0.4 to 1.0.
    if (m_swap)
        m_swap->stop();
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_stopButton->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_stopButton);
        m_stopButton->setGraphicsEffect(effect);
    }
    if (hidden && m_stopButton->isHidden())
        return;
    if (!hidden && m_stopButton->isVisibleTo(this) && effect->opacity() >= 1.0)
        return;
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(swapDurationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    if (hidden) {
        animation->setStartValue(effect->opacity());
        animation->setEndValue(0.0);
        connect(animation, &QPropertyAnimation::finished, m_stopButton, [button = m_stopButton] { button->setHidden(true); });
    } else {
        // A hidden button starts from 0 whatever the effect last held; a new effect is not at 0 by
        // itself.
        animation->setStartValue(m_stopButton->isHidden() ? 0.0 : effect->opacity());
        animation->setEndValue(1.0);
        // Applied before the button is shown, so that it does not flash at an old opacity.
        effect->setOpacity(animation->startValue().toDouble());
        m_stopButton->setHidden(false);
    }
    m_swap = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TranslateToolbar::showIdle()
{
    animateStopButton(true);
    m_runButton->setEnabled(m_isEnable);
}

void TranslateToolbar::showRunning()
{
    animateStopButton(false);
    // Set directly, leaving m_isEnable as it is for when the run ends.
    m_runButton->setEnabled(false);
}

void TranslateToolbar::showDone()
{
    animateStopButton(true);
    m_runButton->setEnabled(m_isEnable);
}

void TranslateToolbar::showStopped()
{
    animateStopButton(true);
    // Not simply true: if the group went away meanwhile, the button stays disabled.
    m_runButton->setEnabled(m_isEnable);
}

} // namespace varnolt
