/*
 * Lays out and paints one overlay toast as an alert box, a pill-shaped hud or a banner. The layout
 * step measures the texts for an available size and returns rectangles relative to the card;
 * sizing, icon placement and painting each run it again, so a change there reaches all three. The
 * widget exceeds the card by a shadow margin on each side, which has to be added to turn card
 * coordinates into widget coordinates. Marks and spinner are child widgets, other icons are
 * painted. A click on the card only emits a signal.
 */
#include "uikit/toast/overlaytoast.h"

#include "text/uitext.h"
#include "uikit/appearanceviews.h"
#include "uikit/imageassets.h"
#include "uikit/toast/activityindicator.h"
#include "uikit/toast/animatedmarks.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace varnolt {

namespace {

using Kind = OverlayToast::AlertType::Kind;

// The largest text column a toast grows to before it wraps.
constexpr int maxHudTextWidth = 480;
constexpr int maxBannerTextWidth = 520;
constexpr int maxAlertTextWidth = 320;
constexpr int alertFrame = 175;
constexpr int markSize = 50;
constexpr int spinnerSize = 30;

// The kinds whose alert is a fixed square; loading and regular alerts take their size from their
// content.
bool hasFramedIcon(Kind kind)
{
    return kind == Kind::complete || kind == Kind::error || kind == Kind::systemImage || kind == Kind::image;
}

// A text's size wrapped at `width`; an empty text still takes one line.
QSize textSize(const QString &text, const QFont &font, int width, int flags)
{
    const QFontMetrics metrics(font);
    if (text.isEmpty())
        return {0, metrics.height()};
    // The height of 100000 only leaves room for wrapping. A single word wider than the column can
    // make the bounds exceed it, hence the cap on the width below.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 100000), flags | Qt::TextWordWrap, text);
    return {std::min(bounds.width(), width), bounds.height()};
}

} // namespace

// Titles and subtitles are keys for UIText. Measuring and painting both go through here, so the
// text that is drawn is the one the card was sized for.
QString toastText(const QString &key)
{
    return UIText::text(key);
}

ToastFonts ToastFonts::forFont(const QFont &base)
{
    // The platform's text styles relative to its 13-point body text.
    auto scaled = [&base](qreal factor, bool bold) {
        QFont font = base;
        // pointSizeF() is not positive for a font that was set in pixels; such a font is scaled in
        // pixels instead. At 18 pixels the factor 10/13 gives 13.8, rounded to 14.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(base.pointSizeF() * factor);
        else
            font.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
        // Set in both directions, so a bold base font does not make the smaller styles bold.
        font.setBold(bold);
        return font;
    };
    return {scaled(1.0, true), scaled(10.0 / 13.0, false), scaled(1.0, true), scaled(11.0 / 13.0, false)};
}

// The result of one layout pass. All rectangles are relative to the card's top left corner, and
// the fonts used for measuring travel along so that painting uses the same ones.
struct OverlayToastView::Layout {
    QSize card;
    QRect icon; // in card coordinates; empty for none
    QRect title;
    QRect subTitle;
    QRect divider;
    QRect close;
    bool showTitle = false;
    bool showSubTitle = false;
    int titleFlags = Qt::AlignHCenter;
    int subTitleFlags = Qt::AlignLeft;
    QFont titleFont;
    QFont subTitleFont;
    qreal radius = 10;
};

OverlayToastView::OverlayToastView(const OverlayToast &toast, QWidget *parent)
    : QWidget(parent), m_toast(toast), m_fonts(ToastFonts::forFont(font()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The blur view is made only when the style sets no background colour; paintEvent relies on
    // this to choose between the two. It has no parent and is never shown, only grabbed into the
    // painting.
    if (!m_toast.style || !m_toast.style->backgroundColor) {
        m_blur = std::make_unique<BlurView>();
    }
    const Kind kind = m_toast.type.kind;
    // A loading toast gets the spinner in every display mode, but the animated marks appear in
    // alerts only. A complete or error toast in a hud or banner leaves m_iconWidget unset, and
    // paintEvent draws a plain symbol.
    if (kind == Kind::loading)
        m_iconWidget = new ActivityIndicator(this);
    else if (m_toast.displayMode.kind == OverlayToast::DisplayMode::Kind::alert && kind == Kind::complete)
        m_iconWidget = new AnimatedCheckmark(m_toast.type.color, markSize, this);
    else if (m_toast.displayMode.kind == OverlayToast::DisplayMode::Kind::alert && kind == Kind::error)
        m_iconWidget = new AnimatedXmark(m_toast.type.color, markSize, this);
    // Comes last because it sizes the view and places the icon widget, which needs the toast, the
    // fonts and the child to be in place.
    setAvailableSize(m_available);
}

OverlayToastView::~OverlayToastView() = default;

void OverlayToastView::setAvailableSize(const QSize &available)
{
    // Stored before resize(), because resizeEvent() places the icon by m_available. The explicit
    // placeIconWidget() is still needed: a resize to the same size sends no event.
    m_available = available;
    resize(sizeFor(available));
    placeIconWidget();
    update();
}

OverlayToastView::Layout OverlayToastView::layout(const QSize &available) const
{
    Layout l;
    const OverlayToast::AlertStyle style = m_toast.style.value_or(OverlayToast::AlertStyle{});
    const Kind kind = m_toast.type.kind;
    // The floor of 80 keeps a very narrow surrounding from producing a zero or negative width.
    const int room = std::max(80, available.width() - 2 * padding);

    switch (m_toast.displayMode.kind) {
    case OverlayToast::DisplayMode::Kind::alert: {
        l.titleFont = style.titleFont.value_or(m_fonts.body);
        l.subTitleFont = style.subTitleFont.value_or(m_fonts.footnote);
        const bool framed = hasFramedIcon(kind);
        // A framed alert wraps its text to the fixed square whatever the available width; the
        // others may grow up to 320.
        const int textWidth = framed ? alertFrame - 2 * padding : std::min(room - 2 * padding, maxAlertTextWidth);
        QSize iconSize;
        if (kind == Kind::complete || kind == Kind::error)
            iconSize = {markSize, markSize};
        else if (kind == Kind::systemImage || kind == Kind::image)
            iconSize = {markSize, markSize + padding}; // the symbol has padding below
        else if (kind == Kind::loading)
            iconSize = {spinnerSize, spinnerSize};
        // An alert treats an empty title like a missing one, whereas the hud below checks only
        // that a title is set.
        l.showTitle = m_toast.title && !m_toast.title->isEmpty();
        l.showSubTitle = m_toast.subTitle.has_value();
        const QSize title = l.showTitle ? textSize(toastText(*m_toast.title), l.titleFont, textWidth, Qt::AlignHCenter) : QSize();
        const QSize sub = l.showSubTitle ? textSize(toastText(*m_toast.subTitle), l.subTitleFont, textWidth, Qt::AlignLeft) : QSize();
        const int textHeight = title.height() + sub.height() + (l.showTitle && l.showSubTitle ? 2 : 0);
        const int textW = std::max(title.width(), sub.width());
        const bool button = m_toast.dismissMode == OverlayToast::DismissMode::button;
        const QSize close = button ? textSize(toastText(QStringLiteral("Close")), font(), textWidth, 0) : QSize();
        // Icon, texts, divider and close label count as up to four rows, with one spacing between
        // neighbours: all four present make three gaps. The divider is a row of height 1.
        QList<int> rows; // heights of the stacked items, spacing between them
        if (iconSize.isValid())
            rows << iconSize.height();
        const bool hasText = l.showTitle || l.showSubTitle;
        if (hasText || !iconSize.isValid())
            rows << textHeight;
        if (button)
            rows << 1 << close.height();
        int contentH = 0;
        for (int h : rows)
            contentH += h;
        contentH += spacing * std::max<qsizetype>(0, rows.size() - 1);
        const int contentW = std::max({iconSize.width(), textW, close.width()});
        l.card = QSize(contentW + 2 * padding, contentH + 2 * padding);
        // The card becomes 175 by 175, or less where the surroundings are smaller: 150 of
        // available height gives a card 150 high.
        if (framed) // the flexible frame takes all the room it may
            l.card = QSize(std::min(alertFrame, available.width()), std::min(alertFrame, available.height()));
        const int innerW = l.card.width() - 2 * padding;
        // The spacers around the icon share the height the frame adds.
        const int extra = std::max(0, l.card.height() - 2 * padding - contentH);
        // Half of the spare height goes above the icon and the remainder below it, so an odd value
        // loses nothing: 25 splits into 12 and 13. Only framed cards have spare height, and they
        // always have an icon.
        int y = padding + extra / 2;
        if (iconSize.isValid()) {
            // A symbol's row is taller than its picture because of the padding below it; the cap
            // at markSize keeps that padding out of the drawn rectangle.
            l.icon = QRect(padding + (innerW - iconSize.width()) / 2, y, iconSize.width(), std::min(iconSize.height(), markSize));
            y += iconSize.height() + spacing + (extra - extra / 2);
        }
        if (l.showTitle) {
            l.title = QRect(padding, y, innerW, title.height());
            y += title.height() + 2;
        }
        if (l.showSubTitle) {
            // Leading-aligned inside the centred column, which is as wide as its widest line.
            l.subTitle = QRect(padding + (innerW - textW) / 2, y, textW, sub.height());
            y += sub.height();
        }
        if (hasText)
            y += spacing;
        if (button) {
            // Divider and close label are set together, so paintEvent tests the divider alone to
            // decide on both.
            l.divider = QRect(padding, y, innerW, 1);
            l.close = QRect(padding, y + 1 + spacing, innerW, close.height());
        }
        l.titleFlags = Qt::AlignHCenter;
        l.subTitleFlags = Qt::AlignLeft;
        l.radius = 10;
        break;
    }
    case OverlayToast::DisplayMode::Kind::hud: {
        l.titleFont = style.titleFont.value_or(m_fonts.body);
        l.subTitleFont = style.subTitleFont.value_or(m_fonts.footnote);
        const int iconEdge = kind == Kind::regular ? 0 : 20;
        l.showTitle = m_toast.title.has_value();
        l.showSubTitle = m_toast.subTitle.has_value();
        const bool hasText = l.showTitle || l.showSubTitle;
        // Takes off 20 at either side, then the icon's 20 and the gap of 16 if there is an icon. A
        // room of 300 leaves 224 with an icon and 260 without.
        const int textWidth = std::clamp(room - 40 - iconEdge - (iconEdge ? 16 : 0), 40, maxHudTextWidth);
        const QSize title = l.showTitle ? textSize(toastText(*m_toast.title), l.titleFont, textWidth, Qt::AlignHCenter) : QSize();
        const QSize sub = l.showSubTitle ? textSize(toastText(*m_toast.subTitle), l.subTitleFont, textWidth, Qt::AlignLeft) : QSize();
        const int textW = std::max(title.width(), sub.width());
        const int textH = title.height() + sub.height() + (l.showTitle && l.showSubTitle ? 2 : 0);
        const int contentW = iconEdge + (hasText ? textW + (iconEdge ? 16 : 0) : 0);
        const int contentH = std::max(iconEdge, hasText ? textH : 0);
        // At least 50 high, also for a single short line. The radius is half the height, which
        // makes the ends round: 25 for a card of 50.
        l.card = QSize(contentW + 40, std::max(50, contentH));
        const int midY = l.card.height() / 2;
        if (iconEdge)
            l.icon = QRect(20, midY - iconEdge / 2, iconEdge, iconEdge);
        // The texts start at 56 beside an icon (20 + 20 + 16) and at 20 without one.
        int x = 20 + iconEdge + (iconEdge ? 16 : 0);
        int y = midY - textH / 2;
        // The column is leading-aligned, centred for a toast without an icon; each title line
        // is centred within it, each subtitle line leading-aligned.
        if (l.showTitle) {
            l.title = QRect(x, y, textW, title.height());
            y += title.height() + 2;
        }
        if (l.showSubTitle)
            l.subTitle = QRect(x, y, textW, sub.height());
        l.titleFlags = Qt::AlignHCenter;
        l.subTitleFlags = Qt::AlignLeft;
        l.radius = l.card.height() / 2.0;
        break;
    }
    case OverlayToast::DisplayMode::Kind::banner: {
        l.titleFont = style.titleFont.value_or(m_fonts.headline);
        l.subTitleFont = style.subTitleFont.value_or(m_fonts.subheadline);
        const int iconEdge = kind == Kind::regular ? 0 : 26;
        // The title's place is laid out even when no title is set, so the subtitle keeps its
        // position below it.
        l.showTitle = true;
        l.showSubTitle = m_toast.subTitle.has_value();
        const int textWidth = std::clamp(room - 2 * padding - iconEdge - (iconEdge ? spacing : 0), 40, maxBannerTextWidth);
        const QSize title = textSize(toastText(m_toast.title.value_or(QString())), l.titleFont, textWidth, Qt::AlignLeft);
        const QSize sub = l.showSubTitle ? textSize(toastText(*m_toast.subTitle), l.subTitleFont, textWidth, Qt::AlignLeft) : QSize();
        const int textW = std::max(title.width(), sub.width());
        // The gap of 6 appears again in the subtitle's rectangle below; both have to change
        // together, or the card no longer fits its texts.
        const int textH = title.height() + (l.showSubTitle ? 6 + sub.height() : 0);
        const int contentW = iconEdge + (iconEdge ? spacing : 0) + textW;
        const int contentH = std::max(iconEdge, textH);
        l.card = QSize(contentW + 2 * padding, contentH + 2 * padding);
        if (iconEdge)
            l.icon = QRect(padding, padding, iconEdge, iconEdge); // the card's row is top-aligned
        const int x = padding + iconEdge + (iconEdge ? spacing : 0);
        l.title = QRect(x, padding, textW, title.height());
        if (l.showSubTitle)
            l.subTitle = QRect(x, padding + title.height() + 6, textW, sub.height());
        l.titleFlags = Qt::AlignLeft;
        l.subTitleFlags = Qt::AlignLeft;
        l.radius = 10;
        break;
    }
    }
    return l;
}

// Runs a whole layout pass, text measuring included, since nothing is cached.
QSize OverlayToastView::cardSize(const QSize &available) const
{
    return layout(available).card;
}

QSize OverlayToastView::sizeFor(const QSize &available) const
{
    return cardSize(available) + QSize(2, 2) * shadowMargin;
}

// The reverse of sizeFor(): taken from the widget's actual size, it matches the painted card only
// while the view keeps the size setAvailableSize() gave it.
QRect OverlayToastView::cardRect() const
{
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void OverlayToastView::placeIconWidget()
{
    if (!m_iconWidget)
        return;
    const QRect icon = layout(m_available).icon.translated(shadowMargin, shadowMargin);
    if (auto *mark = qobject_cast<AnimatedMark *>(m_iconWidget)) {
        // A mark's widget is larger than the mark by capMargin on each side. Moving it back by
        // that margin puts the mark itself, not the widget's edge, on the icon's corner. It is
        // only moved, while the spinner also takes its size from the layout.
        const int margin = AnimatedMark::capMargin(mark->markSize());
        mark->move(icon.topLeft() - QPoint(margin, margin));
    } else {
        m_iconWidget->setGeometry(icon);
    }
}

void OverlayToastView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeIconWidget();
}

// The picture for toasts without an icon widget. paintEvent asks for a tint everywhere but in
// alerts; loading and regular toasts get a null icon.
QIcon OverlayToastView::iconImage(bool tint) const
{
    const OverlayToast::AlertType &type = m_toast.type;
    QStringView name;
    switch (type.kind) {
    case Kind::complete:
        name = u"checkmark";
        break;
    case Kind::error:
        name = u"xmark";
        break;
    case Kind::systemImage:
    case Kind::image:
        name = type.name;
        break;
    case Kind::loading:
    case Kind::regular:
        return {};
    }
    const QIcon icon = imageAsset(name);
    // A symbol is always drawn in its colour; a named image keeps its own colours in the alert box.
    if (tint || type.kind != Kind::image)
        return tinted(icon, type.color);
    return icon;
}

void OverlayToastView::paintEvent(QPaintEvent *)
{
    const Layout l = layout(m_available);
    const OverlayToast::AlertStyle style = m_toast.style.value_or(OverlayToast::AlertStyle{});
    // This offset is applied to each rectangle of the layout before it is drawn.
    const QRect card(QPoint(shadowMargin, shadowMargin), l.card);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), l.radius, l.radius);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_toast.displayMode.kind != OverlayToast::DisplayMode::Kind::alert) {
        // A soft shadow, black at 10 %, about 6 points wide: rings fading outwards, kept
        // outside the card so that a translucent background does not darken.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        painter.save();
        painter.setClipPath(outside.subtracted(shape));
        // The rings overlap: beside the card all six add up, at the outer edge only the largest is
        // left, and that makes the fade.
        for (int r = 6; r >= 1; --r) {
            QPainterPath ring;
            // Shifted down by 1, so the shadow reaches 5 above the card and 7 below it for the
            // largest ring.
            const QRectF grown = QRectF(card).adjusted(-r, -r + 1, r, r + 1);
            ring.addRoundedRect(grown, l.radius + r, l.radius + r);
            painter.setBrush(QColor(0, 0, 0, 6));
            painter.drawPath(ring);
        }
        // Lifts the clip that excludes the card, without which the background below could not be
        // drawn.
        painter.restore();
    }
    if (style.backgroundColor) {
        painter.setBrush(style.backgroundColor->resolved(this));
        painter.drawPath(shape);
    } else if (m_blur) {
        // Every colour counts as set: an inherited one would fall back to the application's.
        QPalette colours = palette();
        colours.setResolveMask(~QPalette::ResolveMask(0));
        m_blur->setPalette(colours);
        // The grab has the blur view's own size, so that has to equal the card's first. The grab
        // is rectangular, and the clip path below rounds its corners.
        m_blur->resize(card.size());
        painter.save();
        painter.setClipPath(shape);
        // Grabbed apart: rendered straight into this painter it draws nothing while a graphics
        // effect paints this view.
        painter.drawPixmap(card.topLeft(), m_blur->grab());
        painter.restore();
    }

    // Texts: the style's colour or the surroundings' text colour; the banner colours both
    // texts with the title colour.
    const bool banner = m_toast.displayMode.isBanner();
    const QColor inherited = palette().color(QPalette::WindowText);
    const QColor titleColor = style.titleColor ? style.titleColor->resolved(this) : inherited;
    QColor subColor = banner ? titleColor : (style.subTitleColor ? style.subTitleColor->resolved(this) : inherited);
    painter.setPen(titleColor);
    painter.setFont(l.titleFont);
    if (l.showTitle)
        painter.drawText(l.title.translated(card.topLeft()), l.titleFlags | Qt::TextWordWrap,
                         toastText(m_toast.title.value_or(QString())));
    if (l.showSubTitle) {
        // Subtitles are dimmed except in a banner. The opacity goes back to 1 afterwards, or the
        // divider, close label and icon would be dimmed too.
        if (!banner)
            painter.setOpacity(0.7);
        painter.setPen(subColor);
        painter.setFont(l.subTitleFont);
        painter.drawText(l.subTitle.translated(card.topLeft()), l.subTitleFlags | Qt::TextWordWrap, toastText(*m_toast.subTitle));
        painter.setOpacity(1);
    }
    if (!l.divider.isNull()) {
        painter.fillRect(l.divider.translated(card.topLeft()), QColor(255, 255, 255, 26));
        painter.setPen(palette().color(QPalette::Highlight));
        painter.setFont(font());
        // The close label is only painted and has no click area of its own: a click anywhere on
        // the card emits tapped().
        painter.drawText(l.close.translated(card.topLeft()), Qt::AlignHCenter, toastText(QStringLiteral("Close")));
    }

    // Icons the widget draws itself: symbols and images (marks and the spinner are children).
    if (!m_iconWidget && !l.icon.isNull()) {
        const bool alert = m_toast.displayMode.kind == OverlayToast::DisplayMode::Kind::alert;
        // Outside alerts even a named image is drawn in the toast's colour.
        const QIcon icon = iconImage(!alert);
        icon.paint(&painter, l.icon.translated(card.topLeft()), Qt::AlignCenter);
    }
}

void OverlayToastView::mousePressEvent(QMouseEvent *event)
{
    // Remembers whether the press began on the card, since the shadow margin belongs to the widget
    // but not to the toast. Accepting the event keeps it from going on to the parent.
    m_pressed = cardRect().contains(event->position().toPoint());
    event->accept();
}

void OverlayToastView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool inside = cardRect().contains(event->position().toPoint());
    // Press and release must both lie on the card, so dragging off it cancels the tap. The view
    // has to outlive the signal, because m_pressed is written after it.
    if (m_pressed && inside)
        emit tapped();
    m_pressed = false;
    event->accept();
}

void OverlayToastView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The text styles derive from the widget's font, so they are made anew first; the view is
        // then measured and resized, as the card depends on them.
        m_fonts = ToastFonts::forFont(font());
        setAvailableSize(m_available);
    }
}

} // namespace varnolt
