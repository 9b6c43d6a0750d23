/*
 * Shows either the progress of a running translation or counters for successful, warned and failed
 * batches, and opens a list when a counter is clicked. setState() chooses which of the two parts
 * is visible, while updateProgress() and the count setters fill them in. The count setters change
 * only what a counter displays; the popover reads the public item lists at the moment of the
 * click. An owner therefore has to update both to keep a count and its list in step.
 */
#include "translation/ui/translatetoolbartipitem.h"

#include "text/uitext.h"
#include "translation/ui/registertranslationwidgets.h"
#include "translation/ui/translatetoolbarpop.h"
#include "uikit/colorasset.h"
#include "uikit/imageassets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>

namespace varnolt {

namespace {

constexpr int kIconSize = 14;

QPixmap smallIcon(QStringView asset, const ColorAsset &color, const QWidget *widget)
{
    return tinted(imageAsset(asset), color.color(widget)).pixmap(kIconSize, kIconSize);
}

} // namespace

TranslateToolBarTipItem::TranslateToolBarTipItem(QWidget *parent)
    : QWidget(parent), NibLoadable((registerTranslationUiWidgets(), this))
{
    loadFromNib();
    m_resultStackView = outlet<QWidget>(QStringLiteral("resultStackView"));
    m_loadingStackView = outlet<QWidget>(QStringLiteral("loadingStackView"));
    m_successView = outlet<QWidget>(QStringLiteral("successView"));
    m_warnView = outlet<QWidget>(QStringLiteral("warnView"));
    m_errorView = outlet<QWidget>(QStringLiteral("errorView"));
    m_successButton = outlet<QAbstractButton>(QStringLiteral("successButton"));
    m_warnButton = outlet<QAbstractButton>(QStringLiteral("warnButton"));
    m_errorButton = outlet<QAbstractButton>(QStringLiteral("errorButton"));
    m_successImageView = outlet<QLabel>(QStringLiteral("successImageView"));
    m_warnImageView = outlet<QLabel>(QStringLiteral("warnImageView"));
    m_errorImageView = outlet<QLabel>(QStringLiteral("errorImageView"));
    m_successLabel = outlet<QLabel>(QStringLiteral("successLabel"));
    m_warnLabel = outlet<QLabel>(QStringLiteral("warnLabel"));
    m_errorLabel = outlet<QLabel>(QStringLiteral("errorLabel"));
    m_translateLabel = outlet<QLabel>(QStringLiteral("translateLabel"));
    m_numberLabel = outlet<QLabel>(QStringLiteral("numberLabel"));
    m_progressIndicator = outlet<QProgressBar>(QStringLiteral("progressIndicator"));

    // Each counter's icon and count lie over its button: clicks on them reach the button.
    for (const char *face : {"successFace", "warnFace", "errorFace"})
        outlet<QWidget>(QString::fromLatin1(face))->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_successButton, &QAbstractButton::clicked, this,
            [this] { showPopover(ToolBarTipStyle::success, m_successButton); });
    connect(m_warnButton, &QAbstractButton::clicked, this, [this] { showPopover(ToolBarTipStyle::warn, m_warnButton); });
    connect(m_errorButton, &QAbstractButton::clicked, this,
            [this] { showPopover(ToolBarTipStyle::error, m_errorButton); });
    updateIcons();
}

// Besides drawing the icons, this resets the display: the counters go back to empty, and the
// progress returns to the numbers in `m_progressItem`, which updateProgress() does not change. The
// public item lists are left alone. The constructor calls it, and at that point the virtual calls
// reach this class's own versions, not a subclass's.
void TranslateToolBarTipItem::updateIcons()
{
    m_successImageView->setPixmap(smallIcon(u"icon-success-small", ColorName::success, this));
    m_warnImageView->setPixmap(smallIcon(ImageName::warnSmall, ColorName::warn, this));
    m_errorImageView->setPixmap(smallIcon(u"icon-error-small", ColorName::error, this));
    m_translateLabel->setText(UIText::text(u"translating"));
    m_progressIndicator->setMinimum(0);
    updateProgress(m_progressItem.total, m_progressItem.finished);
    setSuccessCount({});
    setErrorCount({});
    setWarnCount({});
    m_loadingStackView->setHidden(true);
    m_resultStackView->setHidden(false);
    applyEnabled();
}

// `loading` shows only the progress and `none` hides both parts. Any other state shows the
// results.
void TranslateToolBarTipItem::setState(ToolBarProgressState state)
{
    m_state = state;
    m_loadingStackView->setHidden(state != ToolBarProgressState::loading);
    m_resultStackView->setHidden(state == ToolBarProgressState::none || state == ToolBarProgressState::loading);
}

void TranslateToolBarTipItem::setEnable(bool enable)
{
    m_isEnable = enable;
    applyEnabled();
}

// A counter with no items disappears as a whole, icon and button included, instead of showing 0.
void TranslateToolBarTipItem::setCount(QWidget *view, QLabel *label, const ToolBarTipItems &items)
{
    view->setHidden(items.isEmpty());
    label->setText(QString::number(items.size()));
}

void TranslateToolBarTipItem::setErrorCount(const ToolBarTipItems &items)
{
    setCount(m_errorView, m_errorLabel, items);
}

void TranslateToolBarTipItem::setSuccessCount(const ToolBarTipItems &items)
{
    setCount(m_successView, m_successLabel, items);
}

void TranslateToolBarTipItem::setWarnCount(const ToolBarTipItems &items)
{
    setCount(m_warnView, m_warnLabel, items);
}

// With a total of 8 and 3 finished, the bar's maximum becomes 8, the bar moves to 3 and the label
// reads "3/8". A total of 0 is not passed on as the maximum, because QProgressBar shows a busy
// indicator when its minimum and maximum are both 0.
void TranslateToolBarTipItem::updateProgress(int total, int finished)
{
    if (total != 0 && total != m_progressIndicator->maximum())
        m_progressIndicator->setMaximum(total);
    // The bar moves smoothly to the new value.
    auto *animation = new QPropertyAnimation(m_progressIndicator, "value", this);
    animation->setDuration(150);
    // Only the bar is capped: 9 finished of 8 stops it at 8, while the label still reads "9/8". No
    // start value is set, so the movement begins at the value the bar has now.
    animation->setEndValue(std::min(finished, m_progressIndicator->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    m_numberLabel->setText(QString::number(finished) + u'/' + QString::number(total));
}

// Disabled counters keep showing their numbers but no longer open a list.
void TranslateToolBarTipItem::applyEnabled()
{
    m_successButton->setEnabled(m_isEnable);
    m_warnButton->setEnabled(m_isEnable);
    m_errorButton->setEnabled(m_isEnable);
}

void TranslateToolBarTipItem::showPopover(ToolBarTipStyle style, QWidget *button)
{
    // Created without a parent; the popover's layout takes ownership of it below, so it is deleted
    // along with the popover.
    auto *controller = new TranslateToolbarPopViewController;
    switch (style) {
    case ToolBarTipStyle::success:
        controller->items = successItems;
        break;
    case ToolBarTipStyle::warn:
        controller->items = warnItems;
        break;
    case ToolBarTipStyle::error:
        controller->items = errorItems;
        break;
    }
    // The constructor has already built the rows from an empty list, so they must be built again
    // now that the items are set. This also has to come before the popover measures its content.
    controller->applySnapshot();
    auto *popover = new TipPopover(controller, this);
    // The QPointer turns null by itself when the popover closes and is deleted.
    m_popover = popover;
    popover->showRelativeTo(button);
}

} // namespace varnolt
