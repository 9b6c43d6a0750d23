#pragma once

#include <QImage>
#include <QLabel>
#include <QSize>
#include <QVariant>

class QMimeData;

namespace varnolt {

/// A well that takes an image dragged onto it, as image data or as files Qt can read as images
/// (judged by content), shows it and announces it. An acceptable drag hovering over it gets a
/// 1-px border in the palette's highlight colour.
class DropImageView : public QLabel {
    Q_OBJECT

public:
    explicit DropImageView(QWidget *parent = nullptr);

    QList<QSize> supportedSizes; // not read by the well
    bool isHighlighted() const { return m_highlighted; }
    QImage image() const { return m_image; }
    /// Whether a drag carrying `data` may drop here.
    static bool canAccept(const QMimeData *data);

signals:
    /// An image was taken from a drop (once per usable object, in order); the second argument is
    /// always empty.
    void imageDropped(const QImage &image, const QVariant &context);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool takeDrop(const QMimeData *data);
    void showImage(const QImage &image);
    void showDropHighlight();
    void hideDropHighlight();

    QImage m_image;
    bool m_highlighted = false;
};

} // namespace varnolt
