/*
 * A plain-text editor that paints a hint while its document is empty and lets an owner veto the
 * user's edits. Typed keys, input-method commits and inserted mime data each pass through an
 * override that puts the pending change to shouldChangeText before the base class touches the
 * document. Text set in code takes none of these paths and is not asked about.
 */
#include "uikit/forms/placeholdertextview.h"

#include "uikit/imageassets.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QtMath>

namespace varnolt {

PlaceholderTextView::PlaceholderTextView(QWidget *parent)
    : QPlainTextEdit(parent), m_imageView(new QLabel(this))
{
    m_imageView->setPixmap(imageAsset(u"lock.fill").pixmap(15, 15));
    m_imageView->setScaledContents(true);
    m_imageView->setFixedSize(15, 15);
    m_imageView->hide();
    // The text sits inside the insets, where the placeholder is drawn: typing replaces one with
    // the other in place.
    document()->setDocumentMargin(0);
    // Viewport margins are whole pixels: 2.3 rounds up to 3 for top and bottom, with 4 at each
    // side.
    const int top = qCeil(insetTop);
    setViewportMargins(int(insetLeft), top, int(insetLeft), top);
    // The margins lie outside the viewport, so the view fills itself with the same Base role to
    // keep them the colour of the text area.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void PlaceholderTextView::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    // Text is painted on the viewport, so the viewport needs the repaint, not the frame around it.
    viewport()->update();
}

void PlaceholderTextView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!document()->isEmpty() || m_placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    painter.drawText(viewport()->rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
}

void PlaceholderTextView::focusInEvent(QFocusEvent *event)
{
    viewport()->update();
    QPlainTextEdit::focusInEvent(event);
}

void PlaceholderTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Keeps the symbol 5 pixels from the bottom right corner: in a 200 by 80 view the 15 pixel
    // label goes to (180, 60).
    m_imageView->move(width() - 5 - m_imageView->width(), height() - 5 - m_imageView->height());
}

bool PlaceholderTextView::allowsReplacingSelection(const QString &replacement) const
{
    if (!shouldChangeText)
        return true;
    // selectionStart() is the lower end whichever way the user selected: from 8 back to 5 asks
    // about position 5 with 3 removed. Without a selection, removed is 0, a plain insertion.
    const QTextCursor cursor = textCursor();
    return shouldChangeText(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), replacement);
}

void PlaceholderTextView::keyPressEvent(QKeyEvent *event)
{
    // Keys that type text; shortcuts (paste included) take their own paths.
    if (!isReadOnly() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        QString typed;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            typed = QStringLiteral("\n");
        else if (!event->text().isEmpty() && QChar::isPrint(event->text().toUcs4().constFirst()))
            typed = event->text(); // by code point: an emoji starts with a surrogate
        if (!typed.isEmpty() && !allowsReplacingSelection(typed)) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PlaceholderTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // Events that only update the composition change no text yet, so they pass without a question.
    const bool commits = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (commits && shouldChangeText && !isReadOnly()) {
        const QTextCursor cursor = textCursor();
        int position = cursor.selectionStart();
        int removed = cursor.selectionEnd() - cursor.selectionStart();
        if (event->replacementLength() > 0) {
            // The replaced range is given relative to the cursor: at position 10, a start of -3
            // and a length of 3 ask about position 7 with 3 removed.
            position = cursor.position() + event->replacementStart();
            removed = event->replacementLength();
        }
        if (!shouldChangeText(position, removed, event->commitString())) {
            // The commit is dropped whole; the composition still ends.
            QInputMethodEvent withoutCommit(QString(), event->attributes());
            QPlainTextEdit::inputMethodEvent(&withoutCommit);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void PlaceholderTextView::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText() && !allowsReplacingSelection(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace varnolt
