#pragma once

#include <QHeaderView>
#include <QPointer>

#include <functional>

class QToolButton;

namespace varnolt {

/// The header of the editor table. Over the language column under the pointer it shows two
/// buttons, clear column and translate column, which hand the column's identifier to `onMinus`
/// and `onColumn`. "key" and "comment" never show them; the group hides while a column is
/// resized or dragged and comes back with the next pointer movement.
class LocalizedEditorHeaderView : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int minimumHeaderHeight = 36;
    /// The identifier of a column, as the table model answers it for the header.
    static constexpr int IdentifierRole = Qt::UserRole + 1;

    explicit LocalizedEditorHeaderView(QWidget *parent = nullptr);

    std::function<void(const QString &column)> onColumn;
    std::function<void(const QString &column)> onMinus;

    QWidget *stackView() const { return m_stackView; }
    QToolButton *translateButton() const { return m_translateButton; }
    QToolButton *minusButton() const { return m_minusButton; }
    /// The logical index of the column whose buttons show, or -1.
    int oldCol() const { return m_oldCol; }
    /// Hides the buttons until the pointer moves again.
    void hideOverlay();

    QSize sizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void hoverAt(const QPoint &pos);
    void press(const std::function<void(const QString &)> &handler);
    QString identifierAt(int logical) const;

    QWidget *m_stackView = nullptr;
    QToolButton *m_minusButton = nullptr;
    QToolButton *m_translateButton = nullptr;
    int m_oldCol = -1;
};

} // namespace varnolt
