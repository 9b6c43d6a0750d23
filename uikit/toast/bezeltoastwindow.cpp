/*
 * Builds and paints the bezel, a translucent top-level window holding one content view with an
 * icon and a label. The window fixes its size from its parameters first, then hands the content
 * the text width which that size leaves, so that the label breaks its lines to fit the box. The
 * window itself paints the white box behind the content. Showing, fading and closing are left to
 * the caller.
 */
#include "uikit/toast/bezeltoastwindow.h"

#include "uikit/colorasset.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

namespace varnolt {

namespace {

constexpr int iconSide = 72;

QPainterPath roundedPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

ToastContentView::ToastContentView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_imageView = outlet<QLabel>(QStringLiteral("imageView"));
    m_messageLabel = outlet<QLabel>(QStringLiteral("messageLabel"));
    // The bezel is light in either appearance, and its width is measured in this font.
    m_messageLabel->setFont(ToastDefaults::messageFont());
    QPalette palette = m_messageLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    m_messageLabel->setPalette(palette);
}

void ToastContentView::setParameters(const ToastParameters &parameters, int textWidth)
{
    m_parameters = parameters;
    if (parameters.icon.isNull()) {
        m_imageView->clear();
        m_imageView->hide();
    } else {
        m_imageView->setPixmap(parameters.icon.pixmap(QSize(iconSide, iconSide), devicePixelRatioF()));
        m_imageView->show();
    }
    const QFont &font = m_messageLabel->font();
    // In a 200-wide bezel textWidth is 170: a text 170 wide is set as it stands, a wider one gets
    // its line breaks from bezelTextLines, which bezelSize also counts lines with.
    if (QFontMetricsF(font).horizontalAdvance(parameters.messageText) <= textWidth)
        m_messageLabel->setText(parameters.messageText);
    else
        m_messageLabel->setText(bezelTextLines(parameters.messageText, font, textWidth).join(u'\n'));
}

ToastWindow::ToastWindow(ToastParameters parameters, int widthLimit)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_parameters(std::move(parameters))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Closing the window deletes it, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);

    const QSize size = bezelSize(m_parameters.size, widthLimit);
    setFixedSize(size);
    // Without a compositor a translucent window shows black corners: the mask clips them.
    setMask(QRegion(roundedPath(QRectF(QPointF(0, 0), QSizeF(size)), m_parameters.cornerRadius).toFillPolygon().toPolygon()));

    m_content = new ToastContentView(this);
    m_content->setParameters(m_parameters, bezelTextWidth(size.width()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

void ToastWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-wide pen is centred on the path, so half a pixel of inset keeps the outline within the
    // window: a width of 200 runs from 0.5 to 199.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ColorName::gray350.color(this), 1));
    painter.setBrush(Qt::white);
    painter.drawPath(roundedPath(box, m_parameters.cornerRadius));
}

} // namespace varnolt
