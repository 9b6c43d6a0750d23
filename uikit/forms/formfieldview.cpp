/*
 * Keeps a stored text in step with a text view that may show it masked. shouldChangeText is the
 * view's hook for refusing an edit; one that goes through reaches recordChange, which carries it
 * over to m_lastText, and then textDidChange, which publishes the value and redraws through
 * showText. Edit positions are translated against m_shown, so it must equal the view's text from
 * before the edit. m_showing silences both handlers while the code itself rewrites the view.
 */
#include "uikit/forms/formfieldview.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace varnolt {

namespace {

// UTF-16 offsets of the starts of `text`'s grapheme clusters, with its length last.
QList<int> graphemeBoundaries(const QString &text)
{
    // Starting with 0 means the list is never empty: empty text gives {0}, and "e" plus a
    // combining accent plus "x" gives {0, 2, 3}, which is two characters.
    QList<int> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (at > boundaries.last())
            boundaries.append(int(at));
    }
    if (boundaries.last() != text.size())
        boundaries.append(int(text.size()));
    return boundaries;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0B) ||
           c == QChar(0x0C) || c == QChar(0x85);
}

QString trimmedSpaces(const QString &text)
{
    // isSpace() is also true of line breaks, so they are excluded here and stop the trimming: " a
    // \n" becomes "a \n".
    auto trims = [](QChar c) { return c.isSpace() && !isLineBreak(c); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trims(text[start]))
        ++start;
    while (end > start && trims(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

int graphemeCount(const QString &text)
{
    return int(graphemeBoundaries(text).size()) - 1;
}

FormFieldView::FormFieldView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_stackView = outlet<QBoxLayout>(QStringLiteral("stackView"));
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_textView = outlet<PlaceholderTextView>(QStringLiteral("textView"));
    m_textView->setTabChangesFocus(true);
    m_textView->shouldChangeText = [this](int position, int removed, const QString &replacement) {
        return shouldChangeText(position, removed, replacement);
    };
    // The document reports contentsChange before textChanged, and textDidChange relies on that: it
    // acts only once recordChange has set m_changed.
    connect(m_textView->document(), &QTextDocument::contentsChange, this, &FormFieldView::recordChange);
    connect(m_textView, &QPlainTextEdit::textChanged, this, &FormFieldView::textDidChange);
    m_shown = m_textView->toPlainText();
    m_lastText = m_shown;
}

std::optional<std::pair<int, int>> FormFieldView::modelRange(int position, int removed) const
{
    if (position < 0 || removed < 0 || position + removed > m_shown.size())
        return std::nullopt;
    if (!m_isSecurity)
        return std::pair{position, removed};
    // The view shows one asterisk per character of lastText: its positions count characters.
    const QList<int> boundaries = graphemeBoundaries(m_lastText);
    if (position + removed >= boundaries.size())
        return std::nullopt;
    const int start = boundaries[position];
    // Turns character positions into UTF-16 ones. If the stored text has boundaries {0, 2, 3},
    // deleting the first asterisk (position 0, removed 1) gives the range {0, 2}, so both units of
    // that character go.
    return std::pair{start, boundaries[position + removed] - start};
}

bool FormFieldView::shouldChangeText(int position, int removed, const QString &replacement) const
{
    const std::optional<int> maximum = m_field ? maximumLength(*m_field) : std::nullopt;
    if (!maximum)
        return true;
    const auto range = modelRange(position, removed);
    if (!range)
        return false;
    // The limit is tested on the finished text rather than by adding lengths, because characters
    // can merge: a combining accent typed after the last "e" of a full field adds none and is let
    // through.
    const QString result = QString(m_lastText).replace(range->first, range->second, replacement);
    return graphemeCount(result) <= *maximum;
}

void FormFieldView::recordChange(int position, int removed, int added)
{
    // Without this, the asterisks written by showText would be recorded as an edit and replace the
    // stored text.
    if (m_showing)
        return;
    const QString now = m_textView->toPlainText();
    if (now == m_shown)
        return; // a composition's preedit or a format, not the text
    m_changed = true;
    QString replacement = now.mid(position, added);
    // The document may report a wider range than it changed; then the change is the difference.
    if (position > m_shown.size() || QString(m_shown).replace(position, removed, replacement) != now) {
        // Finds the common start and end. "abcd" turned into "abxd" has prefix 2 and suffix 1, so
        // one unit at 2 is replaced by "x". The suffix stops where the prefix ended, so the two
        // never overlap in a repeated run.
        qsizetype prefix = 0;
        while (prefix < m_shown.size() && prefix < now.size() && m_shown[prefix] == now[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < m_shown.size() - prefix && suffix < now.size() - prefix &&
               m_shown[m_shown.size() - 1 - suffix] == now[now.size() - 1 - suffix])
            ++suffix;
        position = int(prefix);
        removed = int(m_shown.size() - prefix - suffix);
        replacement = now.mid(prefix, now.size() - prefix - suffix);
    }
    if (const auto range = modelRange(position, removed))
        m_lastText.replace(range->first, range->second, replacement);
    else
        m_lastText = now; // cannot happen with a consistent view; never lose the user's text
    m_shown = now;
}

void FormFieldView::textDidChange()
{
    if (m_showing || !m_changed)
        return;
    // Cleared before the signal, so a nested call finds nothing to publish. The cursor is read
    // after it, since a receiver may have called setText.
    m_changed = false;
    emit textPublisher(text());
    // Where the cursor stands, in characters, once the view shows the row's text.
    const QString now = m_textView->toPlainText();
    const int cursor = graphemeCount(now.left(m_textView->textCursor().position()));
    showText(cursor);
}

void FormFieldView::showText(int cursorCharacter)
{
    // One asterisk per grapheme cluster, not per UTF-16 unit; modelRange depends on this match.
    const QString wanted = m_isSecurity ? QString(graphemeCount(m_lastText), u'*') : m_lastText;
    // setPlainText resets the cursor and the undo history, so it is skipped when the view already
    // reads as wanted, as after ordinary typing in plain mode.
    if (m_textView->toPlainText() != wanted) {
        m_showing = true;
        m_textView->setPlainText(wanted);
        m_showing = false;
        const QList<int> boundaries = graphemeBoundaries(wanted);
        QTextCursor cursor = m_textView->textCursor();
        // A cursor past the end of a shorter text lands at its end.
        cursor.setPosition(boundaries[qBound(0, cursorCharacter, int(boundaries.size()) - 1)]);
        m_textView->setTextCursor(cursor);
    }
    m_shown = wanted;
}

void FormFieldView::setSecurity(bool isSecurity)
{
    if (m_isSecurity == isSecurity)
        return;
    // Counted in characters before the mode flips, as both forms have equally many: a cursor
    // behind a two-unit emoji is at 1 and lands behind the first asterisk.
    const int cursor = graphemeCount(m_shown.left(m_textView->textCursor().position()));
    m_isSecurity = isSecurity;
    // A secret has no undo history: undoing would bring back the asterisks' edits.
    m_textView->setUndoRedoEnabled(!isSecurity);
    showText(cursor);
}

QString FormFieldView::text() const
{
    const QString value = m_isSecurity ? m_lastText : m_textView->toPlainText();
    return m_field == AppStoreFormField::tabName ? trimmedSpaces(value) : value;
}

void FormFieldView::setText(const QString &text)
{
    const int cursor = graphemeCount(m_shown.left(m_textView->textCursor().position()));
    // Nothing is published for this change, and the maximum length is not tested here.
    m_lastText = text;
    showText(cursor);
}

} // namespace varnolt
