#pragma once

#include "uikit/nibloadable.h"
#include "uikit/swifttokenizer.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTextLayout>
#include <QThread>
#include <QWidget>

#include <functional>
#include <map>

class QProgressBar;
class QTextEdit;

namespace varnolt {

/// A font, the plain-text and background colours and one colour per token kind.
struct CodeTheme {
    QFont font;
    QColor plainText;
    QColor background;
    std::map<SwiftTokenKind, QColor> tokenColors;
};
CodeTheme darkCodeTheme(const QFont &font);
CodeTheme lightCodeTheme(const QFont &font);
/// The system's fixed font at 13 points, or another font at 13 points whose letters all have one
/// width when that one's do not.
QFont codeFont();
/// Whether "i" and "W" advance alike in `font`: what a code view needs of its font.
bool hasEqualAdvances(const QFont &font);

/// Source text with the formats of its tokens (document positions).
struct HighlightedCode {
    QString text;
    CodeTheme theme;
    QList<QTextLayout::FormatRange> ranges;
};
HighlightedCode highlightSwift(const QString &source, const CodeTheme &theme);

/// Swift source shown read-only and coloured for the appearance, beside three window dots.
/// Colouring runs on a thread of its own; only the latest request's result is shown.
class CodeView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    static constexpr uint threadStackSize = 41'943'040;
    using Highlighter = std::function<HighlightedCode(const QString &, const CodeTheme &)>;

    explicit CodeView(QWidget *parent = nullptr);

    /// The source an appearance change colours again.
    QString code;

    /// Colours `code` in the current theme on the next turn of the main loop.
    void refreshHighlighting();
    /// Colours `source` (without storing it in `code`).
    void highlight(const QString &source);
    /// Marks the last colouring thread as cancelled; its result still arrives.
    void prepareForReuse();

    QTextEdit *codeTextView() const { return m_codeTextView; }
    QProgressBar *indicator() const { return m_indicator; }
    /// The colouring thread started last (null once it has ended).
    QThread *colouringThread() const { return m_thread; }
    /// Replaces the colouring run on the worker (tests slow it down).
    void setHighlighter(Highlighter highlighter) { m_highlighter = std::move(highlighter); }

signals:
    /// A colouring result was put on screen.
    void highlighted();

protected:
    void changeEvent(QEvent *event) override;

private:
    void apply(const HighlightedCode &result);

    QTextEdit *m_codeTextView;
    QProgressBar *m_indicator;
    QWidget *m_redView;
    QWidget *m_yellowView;
    QWidget *m_greenView;
    QPointer<QThread> m_thread;
    quint64 m_lastRequest = 0;
    Highlighter m_highlighter = highlightSwift;
};

} // namespace varnolt
