#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>

namespace varnolt {

enum class ScrollDirection { vertical, horizontal };

/// The plain viewport of a scroll area. Qt's coordinates already start at the top left, so it
/// adds nothing; it keeps the name the nested scroll view's clip view has.
class FlipView : public QWidget {
    Q_OBJECT

public:
    explicit FlipView(QWidget *parent = nullptr) : QWidget(parent) {}
};

/// A scroll area that scrolls itself along `directions` only: a wheel turn mostly along another
/// axis goes to the widgets around it (a tie stays here). Horizontal alone at first.
class DirectionScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit DirectionScrollView(QWidget *parent = nullptr);

    QList<ScrollDirection> directions() const { return m_directions; }
    void setDirections(QList<ScrollDirection> directions) { m_directions = std::move(directions); }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QList<ScrollDirection> m_directions{ScrollDirection::horizontal};
};

/// A scroll area that never scrolls on the wheel: every wheel turn goes to the widgets around it.
class UnScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit UnScrollView(QWidget *parent = nullptr) : QScrollArea(parent) {}

protected:
    void wheelEvent(QWheelEvent *event) override;
};

/// A frameless scroll area without background around `container()`, which callers fill; the
/// container takes the visible width and grows downwards with its content, so there is never a
/// scroll bar across.
class NestScrollView : public QWidget {
    Q_OBJECT

public:
    explicit NestScrollView(QWidget *parent = nullptr);

    QWidget *container() const { return m_container; }
    QScrollArea *scrollView() const { return m_scrollView; }
    FlipView *clipView() const { return m_clipView; }
    ScrollDirection direction() const { return m_direction; }

protected:
    virtual void setupViews();

private:
    QWidget *m_container;
    QScrollArea *m_scrollView;
    FlipView *m_clipView;
    ScrollDirection m_direction = ScrollDirection::vertical;
};

/// The visible rectangle (in document coordinates) a centring clip view keeps: a document
/// smaller than `proposed` is centred, a larger one is never left with space beside it.
/// `proposed` is what scrolling asks for, `currentBounds` the rectangle shown now (its width
/// against the proposed one is the magnification), `insets` the content insets, `flipped`
/// whether y grows downwards (then the top inset is at the low y edge). The result is aligned to
/// device pixels of `devicePixelRatio`.
QRectF centerClipBounds(const QRectF &proposed, const QRectF &currentBounds, const QRectF &documentFrame,
                        const QMarginsF &insets, bool flipped, qreal devicePixelRatio = 1.0);

/// A scroll area that keeps a document smaller than its viewport centred and a larger one inside
/// the viewport's edges (centerClipBounds()).
class CenterClipView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CenterClipView(QWidget *parent = nullptr);

    /// The document, which becomes a child of the viewport and keeps its own size.
    void setDocument(QWidget *document);
    QWidget *document() const { return m_document; }
    /// Space kept around the document.
    void setContentInsets(const QMarginsF &insets);
    /// The visible rectangle in document coordinates.
    QRectF bounds() const { return m_bounds; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();

    QPointer<QWidget> m_document;
    QMarginsF m_insets;
    QRectF m_bounds;
    bool m_relayouting = false;
};

} // namespace varnolt
