#pragma once

#include <QLayout>
#include <QList>

namespace varnolt {

/// Lays its items out left to right, each at its preferred size, and goes on to a new line where
/// the next one would not fit: a strip that reads whole on one line when it has the room, and on
/// two or more when narrower. Its height follows its width (`heightForWidth`). Hidden items take
/// no room.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    /// Every item on one line.
    QSize sizeHint() const override;
    /// As wide as the widest item, one line high.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    /// Places the items in `rect` (or only measures, when `place` is false); the height used.
    int layOut(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
};

} // namespace varnolt
