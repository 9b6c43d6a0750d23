/*
 * Turns a label into a drop well for images. A drag is tested when it enters, and the drop runs
 * the same test again before image data and files are decoded in turn. Each decoded image replaces
 * the stored one, is drawn scaled into the label and is announced by the signal. One flag, set by
 * an accepted drag and cleared on leave or drop, decides whether the border is painted over the
 * label.
 */
#include "uikit/dropimageview.h"

#include <QDragEnterEvent>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace varnolt {

namespace {

// A file Qt can read as an image by its content (its name does not count).
bool isImageFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    QImageReader reader(url.toLocalFile());
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

} // namespace

DropImageView::DropImageView(QWidget *parent) : QLabel(parent)
{
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
}

bool DropImageView::canAccept(const QMimeData *data)
{
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    const QList<QUrl> urls = data->urls();
    // One readable file is enough to accept a mixed drag, as takeDrop skips the rest; an empty
    // list gives false.
    return std::any_of(urls.begin(), urls.end(), isImageFile);
}

void DropImageView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!canAccept(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    showDropHighlight();
}

void DropImageView::dragLeaveEvent(QDragLeaveEvent *event)
{
    hideDropHighlight();
    QLabel::dragLeaveEvent(event);
}

void DropImageView::dropEvent(QDropEvent *event)
{
    // The drag ends here, whatever it brought.
    hideDropHighlight();
    if (!takeDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool DropImageView::takeDrop(const QMimeData *data)
{
    if (!canAccept(data))
        return false;
    // Image data and files are both taken, not one or the other: a drop with image data and two
    // readable files emits three times, and the last file stays shown.
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            showImage(image);
    }
    for (const QUrl &url : data->urls()) {
        if (!isImageFile(url))
            continue;
        QImageReader reader(url.toLocalFile());
        reader.setDecideFormatFromContent(true);
        const QImage image = reader.read();
        if (!image.isNull()) // an unreadable file is skipped
            showImage(image);
    }
    if (QWidget *top = window()) {
        top->raise();
        top->activateWindow();
    }
    return true;
}

void DropImageView::showImage(const QImage &image)
{
    m_image = image;
    // Scales to the label's size at this moment, while m_image keeps the full resolution.
    setPixmap(QPixmap::fromImage(image).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    emit imageDropped(image, QVariant());
}

void DropImageView::showDropHighlight()
{
    m_highlighted = true;
    update();
}

void DropImageView::hideDropHighlight()
{
    m_highlighted = false;
    update();
}

void DropImageView::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!m_highlighted)
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    // A 1-px pen straddles its path, so the half-pixel inset keeps the line on whole pixels inside
    // the widget: for a width of 100 it runs from 0.5 to 99.5.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace varnolt
