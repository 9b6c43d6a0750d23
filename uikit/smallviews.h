#pragma once

#include "uikit/colorasset.h"
#include "uikit/nibloadable.h"

#include <QLabel>
#include <QTextEdit>

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QAbstractButton;
class QFrame;
class QStackedLayout;

namespace varnolt {

/// A one-line label that shows as much of its text as fits, ending in an ellipsis, never a cut
/// letter. It asks for its whole text's width and can shrink to a few letters.
class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);
    /// Whether the text shown is cut short.
    bool isElided() const { return QLabel::text() != m_fullText; }
    /// The width that shows the whole text, margins included.
    int fullWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};

/// Moves the top-level `window` so that it is centred over `anchor`'s window (over its screen
/// when there is none), and keeps its whole frame on that screen's free area.
void placeCentred(QWidget *window, const QWidget *anchor);

/// A text view that never takes a click: the mouse reaches whatever lies beneath.
class StaticTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit StaticTextView(QWidget *parent = nullptr);
};

/// A read-only wrapping label that a double click turns into an editor with all its text
/// selected. Return or the loss of focus ends the edit: the field is read-only again and
/// `onEndEditing` gets the text, once per edit. Alt+Return (the Mac's Option+Return) types a
/// line break. While editing, its height follows the text.
class EditableTextField : public QWidget {
    Q_OBJECT

public:
    explicit EditableTextField(QWidget *parent = nullptr);

    std::function<void(const QString &)> onEndEditing;
    static constexpr int maximumHeight = 300;
    static constexpr int minimumHeight = 16;

    QString text() const;
    void setText(const QString &text);
    bool isEditing() const { return m_editing; }
    QLabel *label() const { return m_label; }
    QPlainTextEdit *editor() const { return m_editor; }

    /// Editing: the height of the text wrapped at the width less 4, at most the maximum height
    /// and at least the minimum height. Read-only: the label's own size.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void beginEditing();
    void endEditing();

    QLabel *m_label;
    QPlainTextEdit *m_editor;
    QStackedLayout *m_stack;
    bool m_editing = false;
};

/// A box whose fill colour is `backgroundColor`; from its Designer file.
class BoxView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit BoxView(QWidget *parent = nullptr);

    DynamicColor backgroundColor() const;
    void setBackgroundColor(const DynamicColor &color);

private:
    QFrame *m_box;
};

/// A mask over a view while something loads: it catches clicks and shows a busy indicator on
/// the "system-mask" colour; while not loading it is invisible and lets clicks through.
class MaskLoading : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit MaskLoading(QWidget *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    /// Applies the state at once.
    void setLoading(bool loading);

private:
    void applyLoadingState();

    QProgressBar *m_indicator;
    QPushButton *m_maskButton;
    BoxView *m_boxView;
    bool m_isLoading = false;
};

/// The toolbar's help button, from its Designer file, with the tooltip "Tutorial".
class HelpButtonView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit HelpButtonView(QWidget *parent = nullptr);

    QAbstractButton *helpButton() const { return m_helpButton; }

private:
    QAbstractButton *m_helpButton;
};

/// A label that shows the pointing-hand cursor over all of itself.
class HyperlinkTextField : public QLabel {
    Q_OBJECT

public:
    explicit HyperlinkTextField(QWidget *parent = nullptr);
};

} // namespace varnolt
