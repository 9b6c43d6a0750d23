/*
 * Splits Swift source into coloured ranges in one pass from left to right, without building a
 * syntax tree. The main loop picks a branch by the current character and at most a few neighbours,
 * and every branch moves forward. Strings have their own scanner, which returns to the main loop
 * at an interpolation and is resumed at its closing parenthesis by means of a stack. Text without
 * a token, such as spaces, operators and plain names, is simply left out of the result.
 */
#include "uikit/swifttokenizer.h"

#include <QSet>

namespace varnolt {

namespace {

const QSet<QString> &keywords()
{
    // Built once, on the first call. Lookup is case-sensitive, which is why `self` and `Self` are
    // both listed.
    static const QSet<QString> words = {
        u"associatedtype"_qs, u"class"_qs, u"deinit"_qs, u"enum"_qs, u"extension"_qs, u"fileprivate"_qs,
        u"func"_qs, u"import"_qs, u"init"_qs, u"inout"_qs, u"internal"_qs, u"let"_qs, u"open"_qs,
        u"operator"_qs, u"private"_qs, u"protocol"_qs, u"public"_qs, u"rethrows"_qs, u"static"_qs,
        u"struct"_qs, u"subscript"_qs, u"typealias"_qs, u"var"_qs, u"break"_qs, u"case"_qs, u"continue"_qs,
        u"default"_qs, u"defer"_qs, u"do"_qs, u"else"_qs, u"fallthrough"_qs, u"for"_qs, u"guard"_qs, u"if"_qs,
        u"in"_qs, u"repeat"_qs, u"return"_qs, u"switch"_qs, u"where"_qs, u"while"_qs, u"as"_qs, u"catch"_qs,
        u"false"_qs, u"is"_qs, u"nil"_qs, u"self"_qs, u"Self"_qs, u"super"_qs, u"throw"_qs, u"throws"_qs,
        u"true"_qs, u"try"_qs, u"async"_qs, u"await"_qs, u"some"_qs, u"any"_qs, u"final"_qs, u"lazy"_qs,
        u"mutating"_qs, u"nonmutating"_qs, u"override"_qs, u"required"_qs, u"convenience"_qs, u"weak"_qs,
        u"unowned"_qs, u"get"_qs, u"set"_qs, u"willSet"_qs, u"didSet"_qs, u"actor"_qs, u"indirect"_qs};
    return words;
}

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// An open string literal interrupted by `\(`: where its text resumes once the parentheses close.
struct Interpolation {
    bool multiline = false;
    int depth = 0;
};

} // namespace

std::vector<SwiftToken> tokenizeSwift(const QString &s)
{
    std::vector<SwiftToken> tokens;
    // Innermost interpolation last, since an interpolated expression may contain strings with
    // interpolations of their own.
    std::vector<Interpolation> open;
    const int n = int(s.size());
    // Yields a null character past the end, so looking ahead needs no bounds check; a negative
    // index is not covered.
    auto at = [&](int i) { return i < n ? s[i] : QChar(); };
    auto add = [&](int start, int end, SwiftTokenKind kind) {
        if (end > start)
            tokens.push_back({start, end - start, kind});
    };
    // Scans string text from `i` up to its end or to an interpolation; returns where code resumes.
    auto scanString = [&](int start, int i, bool multiline) {
        while (i < n) {
            if (s[i] == u'\\') {
                if (at(i + 1) == u'(') {
                    add(start, i, SwiftTokenKind::string);
                    open.push_back({multiline, 0});
                    return i + 2;
                }
                // Skips the escaped character, so `\"` does not end the string. This may step past
                // the end, hence the use of n after the loop.
                i += 2;
                continue;
            }
            if (multiline && s.mid(i, 3) == u"\"\"\"") {
                add(start, i + 3, SwiftTokenKind::string);
                return i + 3;
            }
            if (!multiline && s[i] == u'"') {
                add(start, i + 1, SwiftTokenKind::string);
                return i + 1;
            }
            // An unclosed one-line string stops at the line break, so the following lines are not
            // coloured as string text.
            if (!multiline && s[i] == u'\n') {
                add(start, i, SwiftTokenKind::string);
                return i;
            }
            ++i;
        }
        add(start, n, SwiftTokenKind::string);
        return n;
    };

    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == u'/' && at(i + 1) == u'/') {
            int end = int(s.indexOf(u'\n', i));
            end = end < 0 ? n : end;
            add(i, end, SwiftTokenKind::comment);
            i = end;
        } else if (c == u'/' && at(i + 1) == u'*') {
            const int start = i;
            int depth = 0;
            while (i < n) {
                if (s[i] == u'/' && at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == u'*' && at(i + 1) == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            add(start, i, SwiftTokenKind::comment);
        } else if (c == u'"') {
            const bool multiline = s.mid(i, 3) == u"\"\"\"";
            i = scanString(i, i + (multiline ? 3 : 1), multiline);
        } else if (!open.empty() && c == u'(') {
            ++open.back().depth;
            ++i;
        } else if (!open.empty() && c == u')') {
            // Compares before it decrements. In `\(f(x))` the inner parenthesis raised the depth
            // to 1, so the first `)` only lowers it to 0 and the second one resumes the string.
            if (open.back().depth-- == 0) {
                const bool multiline = open.back().multiline;
                open.pop_back();
                i = scanString(i, i + 1, multiline);
            } else {
                ++i;
            }
        } else if (c == u'#' && isIdentStart(at(i + 1))) {
            int end = i + 1;
            while (end < n && isIdentPart(s[end]))
                ++end;
            add(i, end, SwiftTokenKind::preprocessing);
            i = end;
        } else if (c.isDigit()) {
            int end = i + 1;
            // Letters and underscores keep `0xFF` and `1_000` whole. A dot belongs to the number
            // only before a digit, so `3.14` is one token but `0..<5` stops after the 0.
            while (end < n && (isIdentPart(s[end]) || (s[end] == u'.' && at(end + 1).isDigit())))
                ++end;
            add(i, end, SwiftTokenKind::number);
            i = end;
        } else if (isIdentStart(c) || (c == u'@' && isIdentStart(at(i + 1)))) {
            int end = i + 1;
            while (end < n && isIdentPart(s[end]))
                ++end;
            const QString word = s.mid(i, end - i);
            int before = i - 1;
            while (before >= 0 && s[before] == u' ')
                --before;
            const bool afterDot = before >= 0 && s[before] == u'.';
            // A dot with no operand before it, as in `= .red`, starts a shorthand member; in
            // `color.red` or `make().red` it is ordinary member access.
            const bool leadingDot = afterDot && (before == 0 || !(isIdentPart(s[before - 1]) || s[before - 1] == u')'
                                                                  || s[before - 1] == u']' || s[before - 1] == u'?'
                                                                  || s[before - 1] == u'!'));
            const bool called = at(end) == u'(' || (at(end) == u'{' && !word[0].isUpper());
            SwiftTokenKind kind;
            bool coloured = true;
            // The order matters: after a dot a keyword is just a member name, as in `.default`,
            // and a capitalised name such as `String(` counts as a type before the call test is
            // reached.
            if (c == u'@' || (!afterDot && keywords().contains(word)))
                kind = SwiftTokenKind::keyword;
            else if (leadingDot)
                kind = SwiftTokenKind::dotAccess;
            else if (afterDot)
                kind = called ? SwiftTokenKind::call : SwiftTokenKind::property;
            else if (word[0].isUpper())
                kind = SwiftTokenKind::type;
            else if (called)
                kind = SwiftTokenKind::call;
            else
                coloured = false;
            // A shorthand member's token begins at its dot, which the main loop had passed without
            // adding a token.
            if (coloured)
                add(leadingDot ? before : i, end, kind);
            i = end;
        } else {
            ++i;
        }
    }
    return tokens;
}

} // namespace varnolt
