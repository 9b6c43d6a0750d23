#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnolt {

/// A content's source as its file holds it, for checking the engine's answer and writing it
/// back in the file's own form.
struct TranslateSource {
    /// The value as the file holds it, escapes included (what the engine got is cleaned).
    QString text;
    /// An Android value read as its inner XML: its tags are markup, not text.
    bool markup = false;

    friend bool operator==(const TranslateSource &, const TranslateSource &) = default;
};

/// What an engine's answer must keep of its source, and how it goes back into the file.
namespace TranslateAnswer {

/// One piece of a value read as markup: text between tags, or one tag (start, end or empty
/// element tag, comment, CDATA section) exactly as written.
struct MarkupPiece {
    bool isTag = false;
    QString text;

    friend bool operator==(const MarkupPiece &, const MarkupPiece &) = default;
};

/// `text` cut into text and tags; none when it is not well-formed: a "<" that starts no tag, an
/// attribute without a quoted value, an element closed out of turn or left open.
std::optional<QList<MarkupPiece>> markupPieces(const QString &text);

/// The placeholders of `text`, sorted (repeats kept): printf-style specifiers ("%1$s", "%@",
/// "%d", "%%"), names in braces ("{name}", "{{count}}", "{0}") and, in markup, every xliff:g
/// element as written.
QStringList placeholders(const QString &text, bool markup);

/// Why `answer` cannot be written for `source`, or none: markup that is not well-formed or not
/// the source's elements, or a placeholder dropped, changed or added. The text is the user's.
std::optional<QString> problem(const QString &source, const QString &answer, bool markup);

/// The source as an engine gets it from a file that keeps its values escaped: an escaped quote
/// becomes the quote, an escaped backslash one backslash, and the escapes engines must keep
/// (\n, \t, \r, \b, \f, \u) stay.
QString cleaned(const QString &source);

/// `answer` escaped back as the file keeps its values: a backslash before every quote (between
/// tags only, in markup), and every backslash doubled that does not start an escape the source
/// had, so an escaped backslash of the source stays escaped and its \n stays a line break.
QString escaped(const QString &answer, const QString &source, bool markup);

} // namespace TranslateAnswer

} // namespace varnolt
