/*
 * Shows plain text in two ways: a read-only dialog whose widgets come from loadFromNib(), and a
 * label that paints itself. The label's setText() stores the string and asks for layout and
 * repaint; painting then elides it to the current width, draws it into an image at the screen's
 * pixel ratio and copies that to the widget.
 */
#include "uikit/textviews.h"

#include "text/uitext.h"

#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace varnolt {

TextViewer::TextViewer(QWidget *parent) : QDialog(parent), NibLoadable(this)
{
    loadFromNib();
    m_textView = outlet<QTextEdit>(QStringLiteral("textView"));
    m_dismissButton = outlet<QPushButton>(QStringLiteral("dismissButton"));
    connect(m_dismissButton, &QPushButton::clicked, this, &QDialog::reject);
    m_textView->setReadOnly(true);
    m_dismissButton->setText(UIText::text(u"close"));
}

void TextViewer::setText(const QString &text)
{
    m_text = text;
    m_textView->setPlainText(text);
}

AsyncLabel::AsyncLabel(QWidget *parent) : QWidget(parent)
{
    m_textField.setWordWrap(true);
    setFont(m_textField.font());
}

void AsyncLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

qreal AsyncLabel::renderScale() const
{
    if (QScreen *screen = this->screen())
        return screen->devicePixelRatio();
    return 2;
}

QSize AsyncLabel::sizeHint() const
{
    // Measures the whole text, so eliding starts when the layout gives less width than this.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

void AsyncLabel::paintEvent(QPaintEvent *)
{
    const qreal scale = renderScale();
    // At a ratio of 2, a 100 x 20 label gets a 200 x 40 image; setting the ratio on it lets the
    // drawing below keep widget coordinates.
    QImage image((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(Qt::black);
        const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    QPainter(this).drawImage(QPoint(0, 0), image);
}

} // namespace varnolt
