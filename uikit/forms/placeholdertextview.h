#pragma once

#include <QPlainTextEdit>

#include <functional>

class QLabel;

namespace varnolt {

/// A multi-line text view that draws a placeholder in the palette's placeholder colour while it
/// is empty, with a lock symbol that stays hidden.
///
/// `shouldChangeText`, when set, is asked before the user's text reaches the view (typed keys,
/// pastes, drops and input-method commits): the change replaces `removed` UTF-16 units at
/// `position` of the current text by `replacement`; a refused change is dropped whole.
class PlaceholderTextView : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder)

public:
    explicit PlaceholderTextView(QWidget *parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);

    bool canEditing = true;
    static constexpr qreal insetTop = 2.3;
    static constexpr qreal insetLeft = 4;

    std::function<bool(int position, int removed, const QString &replacement)> shouldChangeText;

    QLabel *imageView() const { return m_imageView; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool allowsReplacingSelection(const QString &replacement) const;

    QString m_placeholder;
    QLabel *m_imageView;
};

} // namespace varnolt
