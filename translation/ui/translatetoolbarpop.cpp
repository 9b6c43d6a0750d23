/*
 * Builds the pop-up list of translation batches, one row each, and places it next to the widget
 * that opened it. The controller lays out an empty list when constructed, so its owner assigns
 * `items` and then calls applySnapshot() to build the rows. A row gets its item first and is
 * measured after that, and the controller's size hint adds up the fixed row heights. TipPopover
 * sizes its frame from that hint before it picks a position.
 */
#include "translation/ui/translatetoolbarpop.h"

#include "translation/ui/registertranslationwidgets.h"
#include "uikit/colorasset.h"
#include "uikit/imageassets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnolt {

namespace {

constexpr int kIconColumn = 16 + 8;

/// `text` wrapped at `width` and cut after its second line, which then ends with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int end = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (end >= text.size() || lines.size() < 2)
        return text;
    const QFontMetrics metrics(font);
    // The rest of the text is joined to the second line so that it gets too wide and elidedText()
    // has to cut it. If the two lines cover characters 0 to 77 of 100, `end` is 78 and the last 22
    // are appended before eliding.
    lines[1] = metrics.elidedText(lines[1].trimmed() + text.mid(end), Qt::ElideRight, width);
    return lines[0].trimmed() + u'\n' + lines[1];
}

} // namespace

// The comma expression registers the custom widgets before NibLoadable is constructed, and so
// before loadFromNib() runs. The outlets can be looked up only after loading.
TranslateToolBarPopItem::TranslateToolBarPopItem(QWidget *parent)
    : QWidget(parent), NibLoadable((registerTranslationUiWidgets(), this))
{
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_descLabel = outlet<QLabel>(QStringLiteral("descLabel"));
    m_retryButton = outlet<QToolButton>(QStringLiteral("retryButton"));
    m_iconImageView = outlet<QLabel>(QStringLiteral("iconImageView"));
    connect(m_retryButton, &QToolButton::clicked, this, &TranslateToolBarPopItem::retryAction);
    // Two lines at most: the label is as high as two lines and the text elides past them.
    m_descLabel->setMaximumHeight(m_descLabel->fontMetrics().lineSpacing() * 2 + 2);
    m_descLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_retryButton->setIcon(tinted(imageAsset(ImageName::retry), ColorName::gray500.color(this)));
    m_retryButton->setHidden(true);
}

// Needs setItem() first, which decides whether the description is hidden. With a line spacing of
// 15 the description is capped at 32, so a title 16 high gives a row of at most 16 + 2 + 32 = 50.
int TranslateToolBarPopItem::rowHeight(int width) const
{
    const int title = m_titleLabel->sizeHint().height();
    if (m_descLabel->isHidden())
        return title;
    const int lines = m_descLabel->fontMetrics().lineSpacing() * 2 + 2;
    const int desc = std::min(lines, m_descLabel->heightForWidth(std::max(1, width - kIconColumn)));
    return title + 2 + desc;
}

void TranslateToolBarPopItem::setItem(ToolBarTipItemPtr item)
{
    m_item = std::move(item);
    // A null item is stored, but the texts and the icon keep their previous contents.
    if (!m_item)
        return;
    m_titleLabel->setText(m_item->title());
    const QString text = m_item->text();
    // The wrap width is 320 - 2 * 10 - 24 = 276, the same width rowHeight() measures with when
    // applySnapshot() passes it 300. The two have to change together, or the row height no longer
    // fits the wrapped text.
    const int textWidth = TranslateToolbarPopViewController::popoverWidth
                          - 2 * TranslateToolbarPopViewController::contentInset - kIconColumn;
    m_descLabel->setText(twoLines(text, m_descLabel->font(), textWidth));
    m_descLabel->setToolTip(text);
    m_descLabel->setHidden(text.isEmpty());
    QStringView asset;
    const ColorAsset *color = nullptr;
    switch (m_item->style()) {
    case ToolBarTipStyle::success:
        asset = u"icon-success-small";
        color = &ColorName::success;
        break;
    case ToolBarTipStyle::warn:
        asset = ImageName::warnSmall;
        color = &ColorName::warn;
        break;
    case ToolBarTipStyle::error:
        asset = u"icon-error-small";
        color = &ColorName::error;
        break;
    }
    m_iconImageView->setPixmap(tinted(imageAsset(asset), color->color(this)).pixmap(16, 16));
    m_retryButton->setHidden(true);
}

void TranslateToolBarPopItem::retryAction() {}

TranslateToolbarPopViewController::TranslateToolbarPopViewController(QWidget *parent)
    : QWidget(parent), NibLoadable((registerTranslationUiWidgets(), this))
{
    loadFromNib();
    m_scrollView = outlet<QScrollArea>(QStringLiteral("scrollView"));
    m_collectionView = outlet<QWidget>(QStringLiteral("collectionView"));
    registerItems();
    applySnapshot();
}

void TranslateToolbarPopViewController::registerItems()
{
    m_layout = new QVBoxLayout(m_collectionView);
    m_layout->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    m_layout->setSpacing(rowSpacing);
    m_layout->addStretch(1);
}

void TranslateToolbarPopViewController::applySnapshot()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const ToolBarTipItemPtr &item : std::as_const(items)) {
        auto *row = new TranslateToolBarPopItem(m_collectionView);
        row->setItem(item);
        row->setFixedHeight(row->rowHeight(popoverWidth - 2 * contentInset));
        // The stretch from registerItems() stays last: with two rows present the count is 3, and
        // the new row goes in at index 2.
        m_layout->insertWidget(m_layout->count() - 1, row);
        m_rows.append(row);
    }
    updateGeometry();
}

QSize TranslateToolbarPopViewController::sizeHint() const
{
    // Rows wrap their text: their heights follow from the popover's width.
    int height = 2 * contentInset;
    for (const TranslateToolBarPopItem *row : m_rows)
        height += row->height();
    if (m_rows.size() > 1)
        height += rowSpacing * int(m_rows.size() - 1);
    // Rows of 50 and 35 give 20 + 85 + 10 = 115, while ten rows of 50 would need 610 and are held
    // at 360. An empty list still takes the 20 of its insets.
    return {popoverWidth, std::clamp(height, 2 * contentInset, maximumHeight)};
}

TipPopover::TipPopover(QWidget *content, QWidget *parent) : QFrame(parent, Qt::Popup)
{
    // Closing deletes the popover together with its content, which the layout below makes its
    // child.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
}

void TipPopover::showRelativeTo(QWidget *anchor)
{
    adjustSize();
    const QSize size = sizeHint();
    resize(size);
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    QPoint origin(top.x() - size.width() / 2, top.y() - size.height());
    const QScreen *screen = anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isValid() && origin.y() < available.top())
        origin.setY(anchor->mapToGlobal(QPoint(0, anchor->height())).y());
    // The inner max keeps the upper bound from falling below the lower one when the popover is
    // wider than the screen, since std::clamp requires ordered bounds. The left edge then wins.
    if (available.isValid())
        origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - size.width())));
    move(origin);
    show();
}

} // namespace varnolt
