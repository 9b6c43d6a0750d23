#include "translation/translateanswer.h"

#include "text/uitext.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace varnolt::TranslateAnswer {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'-' || c == u'.';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The escapes an engine must keep, as the source cleaning leaves them.
bool isKeptEscape(QChar c)
{
    return QStringView(u"bnrftu").contains(c);
}

/// One tag read at `at` (a "<"): its end, its kind and, for an element tag, its name.
struct Tag {
    enum class Kind { start, end, empty, other };
    qsizetype end = -1; ///< just past the tag; -1 when no tag starts there
    Kind kind = Kind::other;
    QString name;
    /// Attributes as "name=value", sorted: what makes two start tags the same markup.
    QStringList attributes;
};

Tag readTag(const QString &text, qsizetype at)
{
    Tag tag;
    const QStringView rest = QStringView(text).mid(at);
    auto until = [&](QStringView marker, qsizetype from) {
        const qsizetype found = text.indexOf(marker, at + from);
        tag.end = found < 0 ? -1 : found + marker.size();
        return tag;
    };
    if (rest.startsWith(u"<!--"))
        return until(u"-->", 4);
    if (rest.startsWith(u"<![CDATA["))
        return until(u"]]>", 9);
    qsizetype i = at + 1;
    const bool closing = i < text.size() && text[i] == u'/';
    if (closing)
        ++i;
    if (i >= text.size() || !isNameStart(text[i]))
        return tag;
    const qsizetype nameStart = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    tag.name = text.mid(nameStart, i - nameStart);
    while (true) {
        const qsizetype beforeBlanks = i;
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i >= text.size())
            return tag;
        if (text[i] == u'>') {
            tag.kind = closing ? Tag::Kind::end : Tag::Kind::start;
            tag.end = i + 1;
            break;
        }
        if (!closing && text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'>') {
            tag.kind = Tag::Kind::empty;
            tag.end = i + 2;
            break;
        }
        // An attribute needs blank space before it, a name, "=" and a quoted value.
        if (closing || i == beforeBlanks || !isNameStart(text[i]))
            return tag;
        const qsizetype attributeStart = i;
        while (i < text.size() && isNameChar(text[i]))
            ++i;
        const QString attribute = text.mid(attributeStart, i - attributeStart);
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i >= text.size() || text[i] != u'=')
            return tag;
        ++i;
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i >= text.size() || (text[i] != u'"' && text[i] != u'\''))
            return tag;
        const qsizetype close = text.indexOf(text[i], i + 1);
        if (close < 0 || text.mid(i + 1, close - i - 1).contains(u'<'))
            return tag;
        tag.attributes.append(attribute + u'=' + text.mid(i + 1, close - i - 1));
        i = close + 1;
    }
    tag.attributes.sort();
    return tag;
}

/// The start and empty element tags of well-formed markup, each as its name and attributes.
QStringList elementSignatures(const QString &text)
{
    QStringList out;
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const Tag tag = readTag(text, at);
        if (tag.end < 0)
            continue;
        if (tag.kind == Tag::Kind::start || tag.kind == Tag::Kind::empty)
            out.append(tag.name + u' ' + tag.attributes.join(u' '));
        at = tag.end - 1;
    }
    out.sort();
    return out;
}

/// The length of the printf-style specifier at `at` (a "%"), or 0.
qsizetype printfSpecifier(QStringView text, qsizetype at)
{
    qsizetype i = at + 1;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80)
            ++i;
        return i > from;
    };
    if (i < text.size() && text[i] == u'%')
        return 2;
    // A position ("1$") only when a "$" follows its digits; otherwise they are a width.
    const qsizetype start = i;
    if (digits() && !(i < text.size() && text[i] == u'$'))
        i = start;
    else if (i > start)
        ++i;
    while (i < text.size() && QStringView(u"-+#0").contains(text[i]))
        ++i;
    if (i < text.size() && text[i] == u'*')
        ++i;
    else
        digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        if (i < text.size() && text[i] == u'*')
            ++i;
        else
            digits();
    }
    for (QStringView length : {u"hh", u"ll", u"h", u"l", u"L", u"q", u"j", u"z", u"t"}) {
        if (text.mid(i).startsWith(length)) {
            i += length.size();
            break;
        }
    }
    if (i < text.size() && QStringView(u"@dDiuUxXoOfFeEgGaAcCsSp").contains(text[i]))
        return i + 1 - at;
    return 0;
}

/// The length of the name in braces at `at` (a "{"): "{name}", "{0}" or "{{ name }}"; or 0.
qsizetype bracedName(QStringView text, qsizetype at)
{
    const bool doubled = at + 1 < text.size() && text[at + 1] == u'{';
    qsizetype i = at + (doubled ? 2 : 1);
    if (doubled) {
        while (i < text.size() && text[i] == u' ')
            ++i;
    }
    const qsizetype nameStart = i;
    while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_' || text[i] == u'.' || text[i] == u'-'))
        ++i;
    if (i == nameStart)
        return 0;
    if (doubled) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        return text.mid(i).startsWith(u"}}") ? i + 2 - at : 0;
    }
    return i < text.size() && text[i] == u'}' ? i + 1 - at : 0;
}

/// The xliff:g elements of well-formed markup, each as written.
QStringList xliffElements(const QList<MarkupPiece> &pieces)
{
    QStringList out;
    QString open;
    int depth = 0;
    for (const MarkupPiece &piece : pieces) {
        const bool starts = piece.isTag && (piece.text.startsWith(u"<xliff:g ") || piece.text.startsWith(u"<xliff:g>")
                                            || piece.text.startsWith(u"<xliff:g/"));
        if (depth == 0 && !starts)
            continue;
        open += piece.text;
        if (starts && !piece.text.endsWith(u"/>"))
            ++depth;
        else if (piece.isTag && piece.text.startsWith(u"</xliff:g"))
            --depth;
        if (depth == 0) {
            out.append(open);
            open.clear();
        }
    }
    return out;
}

/// The first element of `a` that `b` lacks, counting repeats; both sorted.
std::optional<QString> firstMissing(const QStringList &a, const QStringList &b)
{
    QStringList left;
    std::set_difference(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(left));
    if (left.isEmpty())
        return std::nullopt;
    return left.first();
}

/// For each letter that can follow a backslash (\n, \t ...), what its backslashes were in the
/// source, in order: an escape, or an escaped backslash before the letter. The answer's are
/// taken to come in the same order.
class BackslashesBefore {
public:
    explicit BackslashesBefore(const QString &source)
    {
        for (qsizetype i = 0; i + 1 < source.size(); ++i) {
            if (source[i] != u'\\')
                continue;
            const QChar next = source[i + 1];
            if (isKeptEscape(next))
                m_kinds[next].append(true);
            else if (next == u'\\' && i + 2 < source.size() && isKeptEscape(source[i + 2]))
                m_kinds[source[i + 2]].append(false);
            ++i;
        }
    }
    /// Whether the next backslash before `letter` starts an escape; one the source did not have
    /// is the engine's, and is taken as an escape.
    bool nextIsEscape(QChar letter)
    {
        const QList<bool> &kinds = m_kinds[letter];
        const qsizetype at = m_used[letter]++;
        return at >= kinds.size() || kinds[at];
    }

private:
    QHash<QChar, QList<bool>> m_kinds;
    QHash<QChar, qsizetype> m_used;
};

/// Appends `text` with a backslash before each quote and before each backslash that starts no
/// escape the source had.
void escapeText(QStringView text, QString &out, BackslashesBefore &before)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            out.append(u'\\');
            out.append(c);
            continue;
        }
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        // A quote the answer escaped already stays escaped.
        if (next == u'"' || next == u'\'') {
            out.append(c);
            out.append(next);
            ++i;
            continue;
        }
        if (!next.isNull() && isKeptEscape(next)) {
            if (before.nextIsEscape(next)) {
                out.append(c);
                out.append(next);
                ++i;
            } else {
                out.append(QStringLiteral("\\\\"));
            }
            continue;
        }
        out.append(QStringLiteral("\\\\"));
    }
}

} // namespace

std::optional<QList<MarkupPiece>> markupPieces(const QString &text)
{
    QList<MarkupPiece> pieces;
    QStringList open;
    qsizetype textStart = 0;
    auto flushText = [&](qsizetype upTo) {
        if (upTo > textStart)
            pieces.append({false, text.mid(textStart, upTo - textStart)});
    };
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at)) {
        const Tag tag = readTag(text, at);
        if (tag.end < 0)
            return std::nullopt;
        if (tag.kind == Tag::Kind::start) {
            open.append(tag.name);
        } else if (tag.kind == Tag::Kind::end) {
            if (open.isEmpty() || open.last() != tag.name)
                return std::nullopt;
            open.removeLast();
        }
        flushText(at);
        pieces.append({true, text.mid(at, tag.end - at)});
        textStart = at = tag.end;
    }
    if (!open.isEmpty())
        return std::nullopt;
    flushText(text.size());
    return pieces;
}

QStringList placeholders(const QString &text, bool markup)
{
    QStringList out;
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        qsizetype length = 0;
        if (view[i] == u'%')
            length = printfSpecifier(view, i);
        else if (view[i] == u'{')
            length = bracedName(view, i);
        if (length > 0) {
            out.append(view.mid(i, length).toString());
            i += length - 1;
        }
    }
    if (markup) {
        if (const auto pieces = markupPieces(text))
            out.append(xliffElements(*pieces));
    }
    out.sort();
    return out;
}

std::optional<QString> problem(const QString &source, const QString &answer, bool markup)
{
    if (markup && markupPieces(source)) {
        if (!markupPieces(answer))
            return UIText::text(u"translate_answer_markup_broken");
        if (elementSignatures(source) != elementSignatures(answer))
            return UIText::text(u"translate_answer_markup_changed");
    }
    const QStringList expected = placeholders(source, markup);
    const QStringList given = placeholders(answer, markup);
    if (expected == given)
        return std::nullopt;
    if (const auto lost = firstMissing(expected, given))
        return UIText::format(u"translate_answer_placeholder_lost", *lost);
    return UIText::format(u"translate_answer_placeholder_added", *firstMissing(given, expected));
}

QString cleaned(const QString &source)
{
    QString out;
    out.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] != u'\\') {
            out.append(source[i]);
            continue;
        }
        const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
        if (next == u'\\') {
            out.append(next);
            ++i;
        } else if (!next.isNull() && isKeptEscape(next)) {
            out.append(source[i]);
            out.append(next);
            ++i;
        }
        // Any other backslash only escaped the character after it.
    }
    return out;
}

QString escaped(const QString &answer, const QString &source, bool markup)
{
    BackslashesBefore before(source);
    QString out;
    out.reserve(answer.size() + 8);
    const std::optional<QList<MarkupPiece>> pieces =
        markup ? markupPieces(answer) : std::optional<QList<MarkupPiece>>{};
    if (!pieces) {
        escapeText(answer, out, before);
        return out;
    }
    for (const MarkupPiece &piece : *pieces) {
        // Inside a tag the quotes are the markup's own.
        if (piece.isTag)
            out.append(piece.text);
        else
            escapeText(piece.text, out, before);
    }
    return out;
}

} // namespace varnolt::TranslateAnswer
