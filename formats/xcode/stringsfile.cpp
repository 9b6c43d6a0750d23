#include "formats/xcode/stringsfile.h"

#include "core/sharedtext.h"
#include "core/utilities.h"

#include "formats/xcode/binaryplist.h"
#include "platform/runtime/memory.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace varnolt::strings {

namespace {

// The characters the platform's parser takes in a bare (unquoted) token.
bool isBareChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 128)
        return false;
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    return QStringView(u"_$+/:.-!#%&*?@^|~").contains(c);
}

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

} // namespace

bool editChangesForm(const Entry &e)
{
    return e.valueBegin < 0 || !e.valueQuoted || escapeForQuotes(e.value) != e.value;
}

namespace {

std::pair<qsizetype, qsizetype> cleanCommentInto(QStringView raw, char16_t *begin);

class Parser {
public:
    explicit Parser(const QString &text) : t(text), n(text.size()) {}

    /// Every entry from `from`, a position between entries; with `stop`, only up to that
    /// position, which must fall between two entries (else an error).
    std::expected<QList<Entry>, ParseError> run(qsizetype from = 0, qsizetype stop = -1)
    {
        QList<Entry> entries;
        i = from;
        if (!visit) {
            // About one entry per line of a typical file: fewer regrowths of the list.
            if (stop < 0)
                entries.reserve((n - from) / 64);
            // Keys, values and comments are parts of the text and each ends with a terminator:
            // the text's length and a little more holds them nearly always.
            const qsizetype span = (stop < 0 ? n : stop) - from;
            texts = SharedTextBuffer(span + span / 16 + 16);
        }
        for (;;) {
            if (stop >= 0 && i >= stop) {
                if (i == stop)
                    break;
                return fail(QStringLiteral("an entry runs past the end of the changed text"));
            }
            pending.clear();
            skip(true);
            if (i >= n)
                break;
            // A stray separator is no entry.
            if (t[i] == u';') {
                ++i;
                continue;
            }
            // A pass that keeps no entries fills one again and again (its list of comments too).
            Entry made;
            Entry &e = visit ? scratch : made;
            if (visit) {
                e.valueBegin = e.valueEnd = -1;
                e.valueQuoted = true;
            }
            e.keyBegin = i;
            bool quoted = true;
            if (!readToken(e.key, quoted))
                return fail(error ? *error : QStringLiteral("unexpected character (wanted a key)"));
            e.keyEnd = i;
            attribute(e);
            skip(false);
            if (i >= n)
                return fail(QStringLiteral("missing final semicolon"));
            if (t[i] == u';') {
                e.value = e.key;
                e.end = ++i;
            } else if (t[i] == u'=') {
                ++i;
                skip(false);
                if (i >= n)
                    return fail(QStringLiteral("missing value"));
                e.valueBegin = i;
                if (!readToken(e.value, e.valueQuoted))
                    return fail(error ? *error : QStringLiteral("unexpected character (wanted a value)"));
                e.valueEnd = i;
                skip(false);
                if (i >= n)
                    return fail(QStringLiteral("missing final semicolon"));
                if (t[i] != u';')
                    return fail(QStringLiteral("unexpected character (wanted ';')"));
                e.end = ++i;
            } else {
                return fail(QStringLiteral("unexpected character (wanted '=' or ';')"));
            }
            if (!visit)
                entries.append(std::move(e));
            else if (!visit(e))
                return fail(QStringLiteral("stopped"));
        }
        return entries;
    }

private:
    const QString &t;
    const qsizetype n;
    qsizetype i = 0;
    QList<Entry::Comment> pending;
    std::optional<QString> error;
    SharedTextBuffer texts;
    Entry scratch;

public:
    bool openComment = false; ///< the text ends inside a block comment that is never closed
    /// When set, each entry goes to it instead of the list, its key, value and comment not made.
    std::function<bool(const Entry &)> visit;

private:
    std::unexpected<ParseError> fail(const QString &message) const
    {
        ParseError e;
        e.message = message;
        // A walk is told only that it stopped: counting lines would be one more pass.
        const qsizetype at = visit ? 0 : std::min(i, n);
        for (qsizetype k = 0; k < at; ++k) {
            if (t[k] == u'\n') {
                ++e.line;
                e.column = 1;
            } else {
                ++e.column;
            }
        }
        return std::unexpected(e);
    }

    // White space and comments between tokens; `record` keeps the comments for attribution.
    void skip(bool record)
    {
        const qsizetype firstNew = pending.size();
        while (i < n) {
            const QChar c = t[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            if (c == u'/' && i + 1 < n && t[i + 1] == u'/') {
                const qsizetype b = i;
                i += 2;
                while (i < n && !isLineBreak(t[i]))
                    ++i;
                if (record)
                    pending.append({b, i, i});
                continue;
            }
            if (c == u'/' && i + 1 < n && t[i + 1] == u'*') {
                const qsizetype b = i;
                // A plain scan: most comments are short, where a general search costs more.
                qsizetype close = -1;
                for (qsizetype k = i + 2; k + 1 < n; ++k) {
                    if (t[k] == u'*' && t[k + 1] == u'/') {
                        close = k;
                        break;
                    }
                }
                // An unterminated comment runs to the end, as the platform reads it.
                i = close < 0 ? n : close + 2;
                openComment = close < 0;
                if (record)
                    pending.append({b, i, i});
                continue;
            }
            break;
        }
        for (qsizetype k = firstNew; k < pending.size(); ++k)
            pending[k].gapEnd = k + 1 < pending.size() ? pending[k + 1].begin : i;
    }

    bool readToken(QString &out, bool &quoted)
    {
        if (t[i] == u'"') {
            const qsizetype b = i;
            qsizetype j = i + 1;
            while (j < n && t[j] != u'"')
                j += t[j] == u'\\' ? 2 : 1;
            if (j >= n) {
                i = n;
                error = QStringLiteral("reached end of string while parsing quoted string");
                return false;
            }
            if (!visit)
                out = texts.copy(QStringView(t).mid(b + 1, j - b - 1));
            quoted = true;
            i = j + 1;
            return true;
        }
        if (!isBareChar(t[i]))
            return false;
        const qsizetype b = i;
        while (i < n && isBareChar(t[i]))
            ++i;
        if (!visit)
            out = texts.copy(QStringView(t).mid(b, i - b));
        quoted = false;
        return true;
    }

    // The comments right before a key that belong to it: each separated from what follows by
    // white space that is empty or breaks the line, in the shape line comments, block comments,
    // line comments (an earlier comment breaking the shape stays unattached).
    void attribute(Entry &e)
    {
        int phase = 0; // 0: trailing line comments, 1: block comments, 2: leading line comments
        qsizetype k = pending.size() - 1;
        for (; k >= 0; --k) {
            const auto &c = pending[k];
            const bool block = t[c.begin + 1] == u'*';
            if (block) {
                const QStringView gap = QStringView(t).mid(c.end, c.gapEnd - c.end);
                if (!gap.isEmpty() && !gap.contains(u'\n') && !gap.contains(u'\r'))
                    break;
                if (phase == 2)
                    break;
                phase = 1;
            } else if (phase == 1) {
                phase = 2;
            }
        }
        // A list of its own: sharing `pending` would make its next use copy it.
        if (visit) {
            e.comments.clear();
            for (qsizetype c = k + 1; c < pending.size(); ++c)
                e.comments.append(pending[c]);
            return;
        }
        e.comments = QList<Entry::Comment>(pending.cbegin() + (k + 1), pending.cend());
        if (e.comments.isEmpty())
            return;
        // One skip made them all, so they and their gaps are one run of the text.
        const qsizetype begin = e.comments.first().begin;
        const QStringView raw = QStringView(t).mid(begin, e.comments.last().gapEnd - begin);
        char16_t *room = texts.room(raw.size());
        const auto [from, size] = cleanCommentInto(raw, room);
        e.comment = texts.make(room + from, size);
    }
};

// What the writer does with each entry of the file.
struct Plan {
    enum class Action { keep, remove, update };
    struct Step {
        Action action = Action::keep;
        int line = -1;
        bool rename = false;
        bool comment = false; ///< the entry's comment is rewritten
        bool value = false;   ///< the entry's value is rewritten
    };
    QList<Step> steps;        // one per entry
    QList<int> appended;      // lines for keys the file does not hold, in write order
    bool changes = false;
};

Plan makePlan(const QList<Entry> &entries, const KeyIndex &index, const QList<WriteLine> &lines,
              const ReadFilter &filter, const QHash<QString, QString> *shownValues)
{
    // Only an entry the rows were shown can have been removed or renamed by the user.
    auto shown = [shownValues](const QString &key) { return !shownValues || shownValues->contains(key); };
    // A value the user did not change is not written over what the file holds now.
    auto unchanged = [shownValues](const QString &key, const QString &value) {
        if (!shownValues)
            return false;
        const auto found = shownValues->constFind(key);
        return found != shownValues->cend() && *found == value;
    };
    Plan plan;
    plan.steps.resize(entries.size());
    const QHash<QString, qsizetype> &lastOfKey = index.lastEntry;
    // Flags by position rather than a set: every entry and line is asked about.
    std::vector<char> visible(size_t(entries.size()), 0);
    for (qsizetype k : visibleEntries(entries, index, filter))
        visible[size_t(k)] = 1;
    // Keys as the file holds them: a key typed with a raw quote matches its escaped entry.
    QStringList keyOf;
    keyOf.reserve(lines.size());
    for (const auto &line : lines)
        keyOf.append(lastOfKey.contains(line.key) ? line.key : escapeForQuotes(line.key));
    QHash<QString, int> lineOfKey;
    lineOfKey.reserve(lines.size());
    for (int l = 0; l < lines.size(); ++l)
        lineOfKey.insert(keyOf[l], l); // the last line of a key wins

    // A line whose key the file does not hold but whose read position names an entry whose key
    // no line holds is that entry renamed: it keeps its place and its comment.
    QHash<qsizetype, int> renameAt;
    for (int l = 0; l < lines.size(); ++l) {
        const auto &line = lines[l];
        if (lastOfKey.contains(keyOf[l]) || !line.originalIndex || lineOfKey.value(keyOf[l]) != l)
            continue;
        const qsizetype k = *line.originalIndex;
        if (k < 0 || k >= entries.size() || !visible[size_t(k)] || renameAt.contains(k)
            || lineOfKey.contains(entries[k].key) || !shown(entries[k].key))
            continue;
        renameAt.insert(k, l);
    }

    std::vector<char> used(size_t(lines.size()), 0);
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const Entry &e = entries[k];
        auto &step = plan.steps[k];
        int l = -1;
        if (const auto renamed = renameAt.constFind(k); renamed != renameAt.cend()) {
            l = *renamed;
            step.rename = true;
        } else if (index.isLast(entries, k)) {
            l = lineOfKey.value(e.key, -1);
        }
        if (l >= 0) {
            used[size_t(l)] = 1;
            const auto &line = lines[l];
            if (line.value.isEmpty()) {
                // An emptied value writes nothing, so the entry goes; one shown empty (gone when
                // the rows last looked) and not edited since is someone else's again, and stays.
                if (!unchanged(e.key, line.value))
                    step.action = Plan::Action::remove;
            } else {
                // A row carries one comment for all its languages, so a line's comment may be
                // another language's: only a comment marked as edited replaces the file's own.
                step.comment = line.commentEdited && line.comment != e.comment;
                step.value = line.value != e.value && (step.rename || !unchanged(e.key, line.value));
                if (step.rename || step.value || step.comment) {
                    step.action = Plan::Action::update;
                    step.line = l;
                }
            }
        } else if (visible[size_t(k)] && shown(e.key)) {
            step.action = Plan::Action::remove;
        }
    }
    // An earlier duplicate of a key goes with the entry that was in effect, so that removing or
    // renaming a key does not bring an old value back.
    for (qsizetype k = 0; index.hasDuplicates && k < entries.size(); ++k) {
        const qsizetype last = lastOfKey.value(entries[k].key);
        if (last == k || plan.steps[k].action != Plan::Action::keep)
            continue;
        const auto &lastStep = plan.steps[last];
        if (visible[size_t(last)] && (lastStep.action == Plan::Action::remove || lastStep.rename))
            plan.steps[k].action = Plan::Action::remove;
    }
    for (int l = 0; l < lines.size(); ++l) {
        if (used[size_t(l)] || lineOfKey.value(keyOf[l]) != l || lines[l].value.isEmpty())
            continue;
        // Shown and not changed since, but gone from the file: someone else removed it.
        if (unchanged(keyOf[l], lines[l].value))
            continue;
        plan.appended.append(l);
    }
    plan.changes = !plan.appended.isEmpty()
                   || std::any_of(plan.steps.begin(), plan.steps.end(),
                                  [](const Plan::Step &s) { return s.action != Plan::Action::keep; });
    return plan;
}

bool isBareToken(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isBareChar);
}

QString formatComment(const QString &comment, LocalFileCommentStyle style, const QString &nl, const QString &indent)
{
    QString body = comment;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (style == LocalFileCommentStyle::block) {
        // "*/" would end the comment early.
        body.replace(QStringLiteral("*/"), QStringLiteral("* /"));
        body.replace(u'\n', nl);
        return QStringLiteral("/* ") + body + QStringLiteral(" */");
    }
    body.replace(u'\r', u'\n');
    body.replace(u'\n', nl + indent + QStringLiteral("// "));
    return QStringLiteral("// ") + body;
}

// What a new entry gets above its key in the writer's layout.
QString newEntryHead(const WriteLine &line, LocalFileCommentStyle style, EmptyLines emptyLines, const QString &nl)
{
    if (line.comment.isEmpty())
        return QString();
    return (emptyLines == EmptyLines::beforeComments ? nl : QString()) + formatComment(line.comment, style, nl, QString())
           + nl;
}

// What a new entry gets after its line end in the writer's layout.
QString newEntryTrail(EmptyLines emptyLines, const QString &nl)
{
    return emptyLines == EmptyLines::always ? nl : QString();
}

// New entries in the writer's layout.
QString newBlock(const QList<WriteLine> &lines, const QList<int> &order, LocalFileCommentStyle style,
                 EmptyLines emptyLines, const QString &nl)
{
    QString out;
    for (int l : order) {
        const auto &line = lines[l];
        if (line.value.isEmpty())
            continue;
        out += newEntryHead(line, style, emptyLines, nl);
        out += u'"' + escapeForQuotes(line.key) + QStringLiteral("\" = \"") + escapeForQuotes(line.value)
               + QStringLiteral("\";") + nl;
        out += newEntryTrail(emptyLines, nl);
    }
    return out;
}

struct Splice {
    qsizetype begin, end;
    QString text;
};

qsizetype lineStart(const QString &t, qsizetype p)
{
    while (p > 0 && !isLineBreak(t[p - 1]))
        --p;
    return p;
}

int lineBreaks(QStringView s)
{
    int count = 0;
    for (qsizetype k = 0; k < s.size(); ++k) {
        if (s[k] == u'\n' || (s[k] == u'\r' && (k + 1 >= s.size() || s[k + 1] != u'\n')))
            ++count;
    }
    return count;
}

// The text an entry occupies, with the comments right above it (no blank line between) and,
// when it fills its lines alone, its indentation and line end. Nothing outside [floor, ceiling)
// is taken.
Splice removal(const QString &t, const Entry &e, qsizetype floor = 0, qsizetype ceiling = -1)
{
    qsizetype start = e.keyBegin;
    for (qsizetype k = e.comments.size() - 1; k >= 0; --k) {
        const auto &c = e.comments[k];
        if (c.begin < floor || lineBreaks(QStringView(t).mid(c.end, start - c.end)) > 1)
            break;
        start = c.begin;
    }
    const qsizetype ls = lineStart(t, start);
    const bool startsLine = ls >= floor && std::all_of(t.begin() + ls, t.begin() + start,
                                                       [](QChar c) { return c == u' ' || c == u'\t'; });
    qsizetype end = e.end;
    while (end < t.size() && (t[end] == u' ' || t[end] == u'\t'))
        ++end;
    const bool endsLine = end >= t.size() || isLineBreak(t[end]);
    if (startsLine && endsLine) {
        if (end < t.size() && t[end] == u'\r')
            ++end;
        if (end < t.size() && t[end] == u'\n')
            ++end;
        if (ceiling < 0 || end <= ceiling)
            return {ls, end, QString()};
    }
    return {start, e.end, QString()};
}

// The text an entry our write appended occupies when what was written before its key is still
// there: that, the entry, its line end and the blank line written after it. None otherwise (the
// entry goes as any other). What completed the text before it is the caller's to take.
std::optional<Splice> addedRemoval(const QString &t, const Entry &e, const AddedEntry &added)
{
    const qsizetype head = e.keyBegin - added.head.size();
    if (head < 0 || QStringView(t).mid(head, added.head.size()) != added.head)
        return std::nullopt;
    qsizetype end = e.end;
    if (QStringView(t).mid(end, 2) == u"\r\n")
        end += 2;
    else if (end < t.size() && isLineBreak(t[end]))
        ++end;
    else
        return Splice{head, end, QString()};
    if (!added.trail.isEmpty() && QStringView(t).mid(end, added.trail.size()) == added.trail)
        end += added.trail.size();
    return Splice{head, end, QString()};
}

// How many entries of its key follow each entry (0: the entry in effect); empty when no key
// is repeated, so that every entry counts 0.
std::vector<int> laterOfKey(const QList<Entry> &entries, const KeyIndex &index)
{
    if (!index.hasDuplicates)
        return {};
    std::vector<int> later(size_t(entries.size()), 0);
    QHash<QString, int> seen;
    for (qsizetype k = entries.size(); k-- > 0;)
        later[size_t(k)] = seen[entries[k].key]++;
    return later;
}

int laterAt(const std::vector<int> &later, qsizetype k)
{
    return later.empty() ? 0 : later[size_t(k)];
}

// Where the entries our writes removed right beside an entry of the file stood: a removal of
// that entry takes nothing beyond such a place, which was no text of it as read (a removal can
// leave another entry's comment or line end, or a comment of no entry, right beside it).
class RemovedBeside {
public:
    explicit RemovedBeside(const Removals *removals)
    {
        if (!removals)
            return;
        for (const RemovedEntry &removed : removals->entries) {
            if (removed.next.kind == RemovedEntry::Anchor::Kind::entry)
                m_before[removed.next.key].append(&removed.next);
            if (removed.previous.kind == RemovedEntry::Anchor::Kind::entry)
                m_after[removed.previous.key].append(&removed.previous);
        }
    }

    /// The nearest such place before entry `k` (`later` entries of its key after it), or 0.
    qsizetype floor(const FileContent &content, qsizetype k, int later) const
    {
        const Entry &e = content.entries[k];
        qsizetype place = 0;
        for (const RemovedEntry::Anchor *anchor : m_before.value(e.key)) {
            const qsizetype at = e.keyBegin - anchor->gap.size();
            if (anchor->later == later && at > place && QStringView(content.text).mid(at, anchor->gap.size()) == anchor->gap)
                place = at;
        }
        return place;
    }

    /// The nearest such place after entry `k`, or -1.
    qsizetype ceiling(const FileContent &content, qsizetype k, int later) const
    {
        const Entry &e = content.entries[k];
        qsizetype place = -1;
        for (const RemovedEntry::Anchor *anchor : m_after.value(e.key)) {
            const qsizetype at = e.end + anchor->gap.size();
            if (anchor->later == later && (place < 0 || at < place)
                && QStringView(content.text).mid(e.end, anchor->gap.size()) == anchor->gap)
                place = at;
        }
        return place;
    }

private:
    QHash<QString, QList<const RemovedEntry::Anchor *>> m_before, m_after;
};

// Whether `lead` stands right before `at` in `t`.
bool leadBefore(const QString &t, qsizetype at, const QString &lead)
{
    return at >= lead.size() && QStringView(t).mid(at - lead.size(), lead.size()) == lead;
}

QString quotedOrBare(const QString &value, bool quoted)
{
    if (!quoted && isBareToken(value))
        return value;
    return u'"' + escapeForQuotes(value) + u'"';
}

void commentSplice(const QString &t, const Entry &e, const WriteLine &line, LocalFileCommentStyle style,
                   const QString &nl, QList<Splice> &out)
{
    const qsizetype ls = lineStart(t, e.keyBegin);
    const bool startsLine = std::all_of(t.begin() + ls, t.begin() + e.keyBegin,
                                        [](QChar c) { return c == u' ' || c == u'\t'; });
    const QString indent = startsLine ? t.mid(ls, e.keyBegin - ls) : QString();
    if (!e.comments.isEmpty()) {
        const auto &first = e.comments.first();
        if (line.comment.isEmpty()) {
            out.append({first.begin, e.keyBegin, QString()});
            return;
        }
        const auto &last = e.comments.last();
        const bool allBlock = std::all_of(e.comments.begin(), e.comments.end(),
                                          [&](const Entry::Comment &c) { return t[c.begin + 1] == u'*'; });
        // A key right after the comment on its line would fall into a line comment.
        const bool keyOnSameLine = lineBreaks(QStringView(t).mid(last.end, last.gapEnd - last.end)) == 0;
        out.append({first.begin, last.end,
                    formatComment(line.comment, allBlock || keyOnSameLine ? LocalFileCommentStyle::block : style,
                                  nl, indent)});
        return;
    }
    if (line.comment.isEmpty())
        return;
    if (startsLine)
        out.append({ls, ls, indent + formatComment(line.comment, style, nl, indent) + nl});
    else
        out.append({e.keyBegin, e.keyBegin, formatComment(line.comment, LocalFileCommentStyle::block, nl, QString()) + nl});
}

void updateSplices(const QString &t, const Entry &e, const WriteLine &line, bool rename, bool comment, bool value,
                   LocalFileCommentStyle style, const QString &nl, QList<Splice> &out)
{
    // The comment comes first: its splice may start where the key's does.
    if (comment)
        commentSplice(t, e, line, style, nl, out);
    if (rename && line.key != e.key) {
        const bool keyQuoted = t[e.keyBegin] == u'"';
        out.append({e.keyBegin, e.keyEnd, quotedOrBare(line.key, keyQuoted)});
    }
    if (value) {
        if (e.valueBegin < 0)
            out.append({e.keyEnd, e.keyEnd, QStringLiteral(" = ") + quotedOrBare(line.value, true)});
        else if (e.valueQuoted)
            out.append({e.valueBegin + 1, e.valueEnd - 1, escapeForQuotes(line.value)});
        else
            out.append({e.valueBegin, e.valueEnd, quotedOrBare(line.value, false)});
    } else if (rename && e.valueBegin < 0) {
        // A `key;` entry means key = key; keep the value it had under its old name.
        out.append({e.keyEnd, e.keyEnd, QStringLiteral(" = ") + quotedOrBare(e.value, true)});
    }
}

// An entry of the old text at its place in the new one, `delta` characters on.
Entry shifted(const Entry &e, qsizetype delta)
{
    Entry out = e;
    if (delta == 0)
        return out;
    out.keyBegin += delta;
    out.keyEnd += delta;
    if (out.valueBegin >= 0) {
        out.valueBegin += delta;
        out.valueEnd += delta;
    }
    out.end += delta;
    for (auto &c : out.comments) {
        c.begin += delta;
        c.end += delta;
        c.gapEnd += delta;
    }
    return out;
}

// The entries of `text`, which is `old`'s text with `splices` made (sorted, not overlapping,
// in the old text's positions): the entries no splice reaches are moved, and only the text
// from the entry before a splice to the first entry after it that no splice reaches is parsed
// again. Where an entry starts and ends depends only on the text after the end of the entry
// before it, so this gives what a parse of the whole text gives; none when a part does not
// parse (the caller parses it all).
std::optional<QList<Entry>> reparsed(const QList<Entry> &old, const QList<Splice> &splices, const QString &text)
{
    QList<Entry> out;
    out.reserve(old.size() + 8);
    const qsizetype n = old.size();
    qsizetype delta = 0; // of the splices counted so far, which all lie before the current entry
    qsizetype s = 0;     // the first splice not counted yet
    auto window = [&](qsizetype from, qsizetype stop) {
        Parser parser(text);
        auto entries = parser.run(from, stop);
        if (!entries)
            return false;
        out.append(std::move(*entries));
        return true;
    };
    qsizetype k = 0;
    while (k < n) {
        const qsizetype prevEnd = k > 0 ? old[k - 1].end : 0;
        if (s >= splices.size() || splices[s].begin > old[k].end) {
            out.append(shifted(old[k], delta));
            ++k;
            continue;
        }
        // Entries k to j are reached by a splice, or follow one that ends inside their text.
        const qsizetype from = prevEnd + delta;
        qsizetype j = k;
        qsizetype maxEnd = -1;
        for (;;) {
            while (s < splices.size() && splices[s].begin <= old[j].end) {
                delta += splices[s].text.size() - (splices[s].end - splices[s].begin);
                maxEnd = std::max(maxEnd, splices[s].end);
                ++s;
            }
            if (j + 1 < n && (maxEnd >= old[j].end || (s < splices.size() && splices[s].begin <= old[j + 1].end))) {
                ++j;
                continue;
            }
            break;
        }
        if (maxEnd >= old[j].end) {
            // Reaches past the last entry: the rest is parsed to the end.
            s = splices.size();
            return window(from, text.size()) ? std::optional(std::move(out)) : std::nullopt;
        }
        if (!window(from, old[j].end + delta))
            return std::nullopt;
        k = j + 1;
    }
    if (s < splices.size() && !window((n > 0 ? old[n - 1].end : 0) + delta, text.size()))
        return std::nullopt;
    return out;
}

// Whether bytes encoded from `text` decode to `text` again with the encoding and byte order
// mark `content` was read with: a text whose encoding is told by its first bytes, no half
// surrogate pair in what `added` brought in, and no NUL in a UTF-8 text (zeros can make it look
// like UTF-16).
bool decodesBack(const FileContent &content, const QString &text, const QList<Splice> &added)
{
    for (const auto &s : added) {
        if (!QStringView(s.text).isValidUtf16())
            return false;
    }
    if (content.encoding != fs::TextEncoding::utf8)
        return content.byteOrderMark;
    if (!content.byteOrderMark && text.startsWith(QChar(0xFEFF)))
        return false;
    return !text.contains(QChar(u'\0'));
}

std::expected<QByteArray, QString> applyBinary(const FileContent &content, const QList<WriteLine> &lines,
                                               const Plan &plan, Removals *removals)
{
    auto parsed = binaryplist::parse(content.originalBytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    // libplist takes C strings: a NUL inside a key or value would silently cut it short.
    bool hasNul = false;
    auto utf8 = [&hasNul](const QString &text) {
        hasNul = hasNul || text.contains(QChar(u'\0'));
        return text.toUtf8();
    };
    binaryplist::Plist out(plist_new_dict());
    QSet<QString> touched;
    qsizetype k = 0;
    binaryplist::forEachItem(parsed->root.get(), [&](const QString &key, plist_t value) {
        if (plist_get_node_type(value) != PLIST_STRING) {
            plist_dict_set_item(out.get(), key.toUtf8().constData(), plist_copy(value));
            return;
        }
        const auto &step = plan.steps[k++];
        switch (step.action) {
        case Plan::Action::keep:
            plist_dict_set_item(out.get(), key.toUtf8().constData(), plist_copy(value));
            break;
        case Plan::Action::remove:
            touched.insert(key);
            break;
        case Plan::Action::update: {
            const auto &line = lines[step.line];
            const QString newKey = step.rename ? unescape(line.key) : key;
            if (step.rename || step.value)
                touched << key << newKey;
            plist_dict_set_item(out.get(), utf8(newKey).constData(),
                                step.value ? plist_new_string(utf8(unescape(line.value)).constData())
                                           : plist_copy(value));
            break;
        }
        }
    });
    for (int l : plan.appended) {
        touched.insert(unescape(lines[l].key));
        plist_dict_set_item(out.get(), utf8(unescape(lines[l].key)).constData(),
                            plist_new_string(utf8(unescape(lines[l].value)).constData()));
    }
    if (hasNul)
        return std::unexpected(QStringLiteral("a text with a NUL character cannot be written to a binary property list"));
    // The list before our first change: rows put back (an undo) go where it had them.
    if (removals && removals->binaryAsRead.isEmpty())
        removals->binaryAsRead = content.originalBytes;
    return binaryplist::encode(out.get(), content.originalBytes, touched,
                               removals ? QByteArrayView(removals->binaryAsRead) : QByteArrayView());
}


// The line end new text takes: the file's own.
QString lineEnd(const QString &t)
{
    return t.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

// The bytes of `content`'s text with `splices` made and `block` (new entries) appended, in the
// content's encoding; and in `after`, when asked for, what `load` would give those bytes.
std::expected<QByteArray, QString> spliced(const FileContent &content, QList<Splice> splices, QString block,
                                           bool hasEntries, const QString &nl, std::optional<FileContent> *after,
                                           QString *lead = nullptr, qsizetype *stripped = nullptr)
{
    const QString &t = content.text;
    // One pass over the text, so that many removals (a cleared column) stay linear.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice &a, const Splice &b) { return a.begin < b.begin; });
    QString text;
    text.reserve(t.size());
    qsizetype at = 0;
    for (const auto &s : splices) {
        // Overlapping changes would corrupt the file: refuse rather than write.
        if (s.begin < at)
            return std::unexpected(QStringLiteral("overlapping changes to one entry"));
        text += QStringView(t).mid(at, s.begin - at);
        text += s.text;
        at = s.end;
    }
    text += QStringView(t).mid(at);
    const qsizetype splicedSize = text.size();

    if (!block.isEmpty()) {
        if (!hasEntries && text.trimmed().isEmpty()) {
            // Nothing above: no blank line before the first entry of the file.
            while (!block.isEmpty() && isLineBreak(block[0])) {
                block.remove(0, 1);
                if (stripped)
                    ++*stripped;
            }
        }
        // Entries after a block comment left open would read as part of it.
        {
            Parser tail(text);
            if (tail.run() && tail.openComment)
                text += QStringLiteral(" */");
        }
        if (!text.isEmpty() && !isLineBreak(text.back()))
            text += nl;
        if (lead)
            *lead = text.mid(splicedSize);
        text += block;
    }
    QByteArray bytes = fs::encodeText(text, content.encoding, content.byteOrderMark);
    if (after) {
        // What was added at the end counts as one more change, at the old text's end.
        if (text.size() > splicedSize)
            splices.append({t.size(), t.size(), text.mid(splicedSize)});
        if (decodesBack(content, text, splices)) {
            if (auto entries = reparsed(content.entries, splices, text)) {
                FileContent next;
                next.encoding = content.encoding;
                next.byteOrderMark = content.byteOrderMark;
                next.entries = std::move(*entries);
                next.text = std::move(text);
                next.originalBytes = bytes;
                *after = std::move(next);
            }
        }
    }
    return bytes;
}

} // namespace

namespace {

// The cleaned comment written at `out`, which has room for `raw.size()` characters: where in it
// the comment starts, and its length.
std::pair<qsizetype, qsizetype> cleanCommentInto(QStringView raw, char16_t *const begin)
{
    // One character at a time: the result is never longer than the raw text.
    const char16_t *s = raw.utf16();
    const qsizetype len = raw.size();
    char16_t *o = begin;
    auto space = [](char16_t c) { return QChar::isSpace(char32_t(c)); };
    auto pair = [&](qsizetype q, char16_t a, char16_t b) { return q + 1 < len && s[q] == a && s[q + 1] == b; };
    qsizetype p = 0;
    while (p < len) {
        const char16_t c = s[p];
        if (c == u'/' && (pair(p, u'/', u'*') || pair(p, u'/', u'/'))) {
            p += 2;
            while (p < len && space(s[p]))
                ++p;
            continue;
        }
        if (space(c)) {
            qsizetype q = p;
            while (q < len && space(s[q]))
                ++q;
            if (pair(q, u'*', u'/')) {
                p = q + 2;
                continue;
            }
            // The whole white-space run is text ("\r\n" read as "\n"): no "*/" follows it.
            for (; p < q; ++p) {
                if (!(s[p] == u'\r' && p + 1 < q && s[p + 1] == u'\n'))
                    *o++ = s[p];
            }
            continue;
        }
        if (c == u'*' && pair(p, u'*', u'/')) {
            p += 2;
            continue;
        }
        *o++ = c;
        ++p;
    }
    qsizetype b = 0, e = o - begin;
    while (b < e && (begin[b] == u'\n' || begin[b] == u'\r'))
        ++b;
    // The indentation of the entry's own line is no part of its comment.
    while (e > b && space(begin[e - 1]))
        --e;
    return {b, e - b};
}

} // namespace

QString cleanComment(QStringView raw)
{
    QString out(raw.size(), Qt::Uninitialized);
    const auto [from, size] = cleanCommentInto(raw, reinterpret_cast<char16_t *>(out.data()));
    out.truncate(from + size);
    if (from > 0)
        out.remove(0, from);
    return out;
}

std::expected<QList<Entry>, ParseError> parse(const QString &text)
{
    return Parser(text).run();
}

bool scan(const QString &text, const std::function<bool(const Entry &)> &visit)
{
    Parser parser(text);
    parser.visit = visit;
    return parser.run().has_value();
}

QStringView tokenText(const QString &text, qsizetype begin, qsizetype end)
{
    if (end - begin >= 2 && text[begin] == u'"')
        return QStringView(text).mid(begin + 1, end - begin - 2);
    return QStringView(text).mid(begin, end - begin);
}

KeyIndex KeyIndex::of(const QList<Entry> &entries)
{
    KeyIndex index;
    index.lastEntry.reserve(entries.size());
    for (qsizetype k = 0; k < entries.size(); ++k) {
        // One look-up per entry: the size tells a key seen before.
        const qsizetype before = index.lastEntry.size();
        index.lastEntry[entries[k].key] = k;
        index.hasDuplicates = index.hasDuplicates || index.lastEntry.size() == before;
    }
    return index;
}

bool ReadFilter::hides(QStringView value) const
{
    if (ignoreEmptyValues && value.isEmpty())
        return true;
    return ignoreOnlyWhitespaceValues
           && std::all_of(value.begin(), value.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

QList<qsizetype> visibleEntries(const QList<Entry> &entries, const ReadFilter &filter)
{
    return visibleEntries(entries, KeyIndex::of(entries), filter);
}

QList<qsizetype> visibleEntries(const QList<Entry> &entries, const KeyIndex &index, const ReadFilter &filter)
{
    QList<qsizetype> out;
    out.reserve(entries.size());
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const auto &e = entries[k];
        if (!index.isLast(entries, k) || filter.hides(e.value))
            continue;
        out.append(k);
    }
    return out;
}

namespace {

std::expected<FileContent, varnolt::ParseError> loadBinary(const QByteArray &bytes)
{
    auto parsed = binaryplist::parse(bytes);
    if (!parsed)
        return std::unexpected(varnolt::ParseError{parsed.error()});
    FileContent content;
    content.originalBytes = bytes;
    content.writeRefusal = parsed->writeRefusal();
    content.format = FileContent::Format::binaryPropertyList;
    binaryplist::forEachItem(parsed->root.get(), [&](const QString &key, plist_t value) {
        if (plist_get_node_type(value) != PLIST_STRING)
            return;
        Entry e;
        e.key = escapeRaw(key);
        e.value = escapeRaw(binaryplist::stringOf(value));
        content.entries.append(std::move(e));
    });
    return content;
}

std::expected<FileContent, varnolt::ParseError> loadText(const QByteArray &bytes)
{
    using Failure = std::unexpected<varnolt::ParseError>;
    FileContent content;
    content.originalBytes = bytes;
    auto decoded = fs::decodeText(bytes);
    if (!decoded)
        return Failure(varnolt::ParseError{decoded.error()});
    content.text = std::move(decoded->text);
    content.encoding = decoded->encoding;
    content.byteOrderMark = decoded->byteOrderMark;
    if (!decoded->isExact())
        content.writeRefusal = binaryplist::lossRefusal(decoded->loss);
    auto entries = parse(content.text);
    if (!entries)
        return Failure(varnolt::ParseError{entries.error().message, entries.error().line, entries.error().column});
    content.entries = std::move(*entries);
    return content;
}

} // namespace

std::expected<FileContent, varnolt::ParseError> load(const QByteArray &bytes)
{
    if (!binaryplist::isBinary(bytes))
        return loadText(bytes);
    // A text may begin with the letters of a binary list's mark (a bare key, or what a removal
    // left): read as text where no binary list is there, as the platform reads it.
    auto binary = loadBinary(bytes);
    if (!binary) {
        if (auto text = loadText(bytes))
            return text;
    }
    return binary;
}

std::expected<FileContent, varnolt::ParseError> load(const QByteArray &bytes, std::optional<fs::TextEncoding> encoding)
{
    if (!encoding || binaryplist::isBinary(bytes))
        return load(bytes);
    auto detected = fs::decodeText(bytes);
    if (detected && (detected->byteOrderMark || detected->encoding == *encoding))
        return load(bytes);
    QString text;
    if (*encoding == fs::TextEncoding::utf8) {
        text = QString::fromUtf8(bytes);
    } else {
        if (bytes.size() % 2)
            return load(bytes);
        text.resize(bytes.size() / 2);
        const bool little = *encoding == fs::TextEncoding::utf16LE;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const auto lo = uchar(bytes[2 * k + (little ? 0 : 1)]), hi = uchar(bytes[2 * k + (little ? 1 : 0)]);
            text[k] = QChar(char16_t(lo | (hi << 8)));
        }
    }
    if (fs::encodeText(text, *encoding, false) != bytes)
        return load(bytes);
    auto entries = parse(text);
    if (!entries)
        return load(bytes);
    FileContent content;
    content.originalBytes = bytes;
    content.text = std::move(text);
    content.encoding = *encoding;
    content.entries = std::move(*entries);
    return content;
}

QList<Line> lines(const FileContent &content, const ReadFilter &filter)
{
    QList<Line> out;
    for (qsizetype k : visibleEntries(content.entries, filter)) {
        const auto &e = content.entries[k];
        out.append({e.key, e.value, e.comment, int(k)});
    }
    return out;
}

std::expected<QByteArray, QString> apply(const FileContent &content, const QList<WriteLine> &lines,
                                         const ReadFilter &filter, LocalFileCommentStyle commentStyle,
                                         EmptyLines emptyLines, const QHash<QString, QString> *shown)
{
    return apply(content, KeyIndex::of(content.entries), lines, filter, commentStyle, emptyLines, shown);
}

std::expected<QByteArray, QString> apply(const FileContent &content, const KeyIndex &index,
                                         const QList<WriteLine> &lines, const ReadFilter &filter,
                                         LocalFileCommentStyle commentStyle, EmptyLines emptyLines,
                                         const QHash<QString, QString> *shown)
{
    return apply(content, index, lines, filter, commentStyle, emptyLines, shown, nullptr);
}

namespace {

// Removed entries given back in one write: where each goes in the text (at its place there, in
// the order of their rows as read), and the lines they serve.
struct PutBacks {
    struct Insertion {
        qsizetype at = 0;
        quint64 id = 0;
        QString text;  ///< what goes there: the entry's text, with the row's value
        QString value; ///< the value it reads with
        QString key;   ///< as the file holds it
        bool inEffect = true; ///< the entry in effect for its key (not an earlier one of it)
    };
    QList<Insertion> insertions;
    QSet<int> lines;
    /// Entries given back with a value in another form than they had: that form.
    QList<std::pair<QString, FormAsRead>> formsTaken;
    /// Entries that stay removed whose neighbour on one side is now an entry given back.
    struct Neighbour {
        quint64 id = 0;
        bool next = false;
        RemovedEntry::Anchor anchor;
    };
    QList<Neighbour> neighbours;
    bool isEmpty() const { return insertions.isEmpty(); }
};

// The key of a line as the file writes it, for a key the file does not hold.
QString keyAsWritten(const WriteLine &line)
{
    return escapeForQuotes(line.key);
}

// The text of a removed entry with the value of `line` written into it as an edit writes it
// (as it was read, when `form` holds that value), the value it then reads with, and the form
// the entry had when the edit changes it; none when its text does not read alone as that entry.
struct GivenValue {
    QString text, value;
    std::optional<FormAsRead> formTaken;
};
std::optional<GivenValue> withValue(const RemovedEntry &removed, const WriteLine &line, const FormAsRead *form)
{
    auto read = Parser(removed.text).run();
    if (!read || read->size() != 1 || read->front().keyBegin != removed.head || read->front().key != removed.key)
        return std::nullopt;
    const Entry &e = read->front();
    QList<Splice> made;
    GivenValue given;
    if (form && form->value == line.value) {
        made.append({e.keyEnd, e.end, form->text});
        given.value = form->value;
    } else {
        updateSplices(removed.text, e, line, false, false, true, LocalFileCommentStyle::line, QString(), made);
        given.value = escapeForQuotes(line.value);
        if (!form && editChangesForm(e))
            given.formTaken = FormAsRead{e.value, removed.text.mid(e.keyEnd, e.end - e.keyEnd)};
    }
    given.text = removed.text;
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        given.text.replace(it->begin, it->end - it->begin, it->text);
    return given;
}

// Where the removed entries that lines appended by `plan` give back go in `content`'s text: each
// before the next neighbour it was removed from, else after the previous one, where the text
// between is as it was; a neighbour given back in the same write serves as one. `splices` are the
// write's other changes: a place inside one of them gives nothing back.
PutBacks placePutBacks(const FileContent &content, const KeyIndex &index, const Plan &plan,
                       const QList<WriteLine> &lines, const Removals &removals, const QList<Splice> &splices)
{
    const QString &t = content.text;
    const QList<Entry> &entries = content.entries;
    QHash<QString, QList<quint64>> idsOfKey;
    for (auto it = removals.entries.cbegin(); it != removals.entries.cend(); ++it)
        idsOfKey[it->key].append(it.key());

    struct Candidate {
        const RemovedEntry *entry = nullptr;
        int line = -1;
        QString text, value; // what it is given back as
        std::optional<qsizetype> at;
        qsizetype via = -1;    // the candidate it was placed by
        bool before = false;   // placed before what follows (by its next neighbour), or after
        bool adjacent = false; // right beside `via`, no text between
        std::optional<FormAsRead> formTaken; // the form as read its value changes
    };
    QList<Candidate> candidates;
    for (int l : plan.appended) {
        const WriteLine &line = lines[l];
        // The row holds the key as the file held it; a key typed since is written escaped.
        auto ids = idsOfKey.constFind(line.key);
        if (ids == idsOfKey.cend())
            ids = idsOfKey.constFind(keyAsWritten(line));
        if (ids == idsOfKey.cend())
            continue;
        // The entry in effect decides: the rows showed its value and comment.
        const RemovedEntry *main = nullptr;
        for (quint64 id : *ids) {
            const RemovedEntry &entry = removals.entries.find(id).value();
            if (entry.inEffect)
                main = &entry;
        }
        if (!main || (line.commentEdited && line.comment != main->comment))
            continue;
        // A row put back with another value gets its entry back with that value.
        QString text = main->text, value = main->value;
        std::optional<FormAsRead> formTaken;
        if (line.value != main->value) {
            const auto form = removals.forms.constFind(main->key);
            auto given = withValue(*main, line, form != removals.forms.cend() ? &*form : nullptr);
            if (!given)
                continue;
            text = std::move(given->text);
            value = std::move(given->value);
            formTaken = std::move(given->formTaken);
        }
        for (quint64 id : *ids) {
            const RemovedEntry &entry = removals.entries.find(id).value();
            const bool isMain = &entry == main;
            candidates.append({&entry, l, isMain ? text : entry.text, isMain ? value : entry.value, {}, -1, false, false,
                               isMain ? formTaken : std::nullopt});
        }
    }
    if (candidates.isEmpty())
        return {};
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.entry->id < b.entry->id; });
    QHash<quint64, qsizetype> candidateOf;
    QHash<QString, qsizetype> mainCandidate;
    for (qsizetype c = 0; c < candidates.size(); ++c) {
        candidateOf.insert(candidates[c].entry->id, c);
        if (candidates[c].entry->inEffect)
            mainCandidate.insert(candidates[c].entry->key, c);
    }

    // The earlier entries of repeated keys, by key and the entries of it after them.
    QHash<std::pair<QString, int>, qsizetype> earlier;
    {
        const std::vector<int> later = laterOfKey(entries, index);
        for (qsizetype k = 0; k < qsizetype(later.size()); ++k) {
            if (later[size_t(k)] > 0)
                earlier.insert({entries[k].key, later[size_t(k)]}, k);
        }
    }
    // An entry of the file that stays through this write.
    auto present = [&](const QString &key, int later) -> qsizetype {
        qsizetype k = -1;
        if (later == 0) {
            k = index.lastEntry.value(key, -1);
        } else {
            k = earlier.value({key, later}, -1);
        }
        return k >= 0 && plan.steps[k].action != Plan::Action::remove ? k : -1;
    };
    // The record an anchor names, when the file does not hold that entry.
    auto recordAt = [&](const RemovedEntry::Anchor &a) -> const RemovedEntry * {
        if (a.kind == RemovedEntry::Anchor::Kind::removed) {
            const auto found = removals.entries.constFind(a.id);
            return found != removals.entries.cend() ? &*found : nullptr;
        }
        if (a.kind == RemovedEntry::Anchor::Kind::entry && present(a.key, a.later) < 0) {
            const auto ids = idsOfKey.constFind(a.key);
            if (ids == idsOfKey.cend())
                return nullptr;
            for (quint64 id : *ids) {
                const RemovedEntry &entry = removals.entries.find(id).value();
                if (entry.later == a.later)
                    return &entry;
            }
        }
        return nullptr;
    };
    // Where `r` goes by its next (or previous) neighbour: an entry of the file, the text's
    // edge or an entry given back in this write and placed already; an entry that stays removed
    // is passed over, the text between it and its own neighbour joining the gap. With the
    // candidate it was placed beside.
    constexpr int kMaxHops = 64;
    struct Placed {
        qsizetype at = 0;
        qsizetype via = -1;
        bool adjacent = false;
    };
    auto placeBy = [&](const RemovedEntry &r, bool next) -> std::optional<Placed> {
        const RemovedEntry::Anchor *a = next ? &r.next : &r.previous;
        QString between; // the text between `r` and the anchor's own gap, as the file holds it now
        for (int hop = 0; hop < kMaxHops; ++hop) {
            const QString gap = next ? between + a->gap : a->gap + between;
            qsizetype from = -1;
            if (a->kind == RemovedEntry::Anchor::Kind::edge) {
                from = next ? t.size() : 0;
            } else if (a->kind == RemovedEntry::Anchor::Kind::entry) {
                if (const qsizetype k = present(a->key, a->later); k >= 0)
                    from = next ? entries[k].keyBegin : entries[k].end;
            } else if (a->kind == RemovedEntry::Anchor::Kind::none) {
                return std::nullopt;
            }
            if (from >= 0) {
                const qsizetype at = next ? from - gap.size() : from + gap.size();
                if (at < 0 || at > t.size() || QStringView(t).mid(next ? at : from, gap.size()) != gap)
                    return std::nullopt;
                return Placed{at, -1, false};
            }
            const RemovedEntry *other = recordAt(*a);
            if (!other)
                return std::nullopt;
            // The part of the gap that is the other entry's own text.
            const QStringView own = next ? QStringView(other->text).left(other->head)
                                         : QStringView(other->text).right(other->tail);
            if (next ? !a->gap.endsWith(own) : !a->gap.startsWith(own))
                return std::nullopt;
            const QStringView outside = next ? QStringView(a->gap).left(a->gap.size() - own.size())
                                             : QStringView(a->gap).mid(own.size());
            between = next ? between + outside.toString() : outside.toString() + between;
            if (const qsizetype x = candidateOf.value(other->id, -1); x >= 0) {
                if (!candidates[x].at)
                    return std::nullopt; // placed in a later pass, if at all
                const qsizetype q = *candidates[x].at;
                const qsizetype at = next ? q - between.size() : q + between.size();
                if (at < 0 || at > t.size() || QStringView(t).mid(next ? at : q, between.size()) != between)
                    return std::nullopt;
                return Placed{at, x, between.isEmpty()};
            }
            a = next ? &other->next : &other->previous;
        }
        return std::nullopt;
    };

    // Neighbours given back together are placed from those beside the file's entries, in
    // passes both ways along the file; by the next neighbour while that places any, for a next
    // neighbour given back in the same write may be placed only in a later pass.
    for (bool byPrevious = false;;) {
        bool progress = false;
        auto pass = [&](qsizetype c) {
            Candidate &candidate = candidates[c];
            if (candidate.at)
                return;
            bool before = true;
            auto placed = placeBy(*candidate.entry, true);
            if (!placed && byPrevious) {
                before = false;
                placed = placeBy(*candidate.entry, false);
            }
            if (placed) {
                candidate.at = placed->at;
                candidate.via = placed->via;
                candidate.before = before;
                candidate.adjacent = placed->adjacent;
                progress = true;
            }
        };
        for (qsizetype c = 0; c < candidates.size(); ++c)
            pass(c);
        for (qsizetype c = candidates.size(); c-- > 0;)
            pass(c);
        if (progress)
            byPrevious = false;
        else if (!byPrevious)
            byPrevious = true;
        else
            break;
    }
    // A key comes back only with its entry in effect, and an entry placed beside one that does
    // not come back has no place.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (Candidate &c : candidates) {
            if (!c.at)
                continue;
            const Candidate &main = candidates[mainCandidate.value(c.entry->key)];
            if (!main.at || (c.via >= 0 && !candidates[c.via].at)) {
                c.at.reset();
                dropped = true;
            }
        }
    }

    // The order at each place: entries placed after the text before it, then those placed before
    // the text after it; each with the entries placed right beside it around it. Of several
    // placed beside one thing, the one removed later was removed farther from it.
    QList<qsizetype> afterText, beforeText;
    QHash<qsizetype, QList<qsizetype>> beforeOf, afterOf;
    for (qsizetype c = 0; c < candidates.size(); ++c) {
        const Candidate &candidate = candidates[c];
        if (!candidate.at)
            continue;
        if (candidate.via >= 0 && candidate.adjacent)
            (candidate.before ? beforeOf : afterOf)[candidate.via].append(c);
        else
            (candidate.before ? beforeText : afterText).append(c);
    }
    // Candidates are in the order they were removed: reversed, the later ones come first.
    auto reversed = [](QList<qsizetype> list) {
        std::reverse(list.begin(), list.end());
        return list;
    };
    PutBacks backs;
    auto giveBack = [&](qsizetype root) {
        // Iteratively: chains of neighbours given back together can be as long as the file.
        std::vector<std::pair<qsizetype, bool>> stack{{root, false}};
        while (!stack.empty()) {
            const auto [c, expanded] = stack.back();
            stack.pop_back();
            if (expanded) {
                backs.insertions.append({*candidates[c].at, candidates[c].entry->id, candidates[c].text, candidates[c].value,
                                         candidates[c].entry->key, candidates[c].entry->inEffect});
                if (candidates[c].formTaken)
                    backs.formsTaken.append({candidates[c].entry->key, *candidates[c].formTaken});
                backs.lines.insert(candidates[c].line);
                continue;
            }
            const QList<qsizetype> after = afterOf.value(c);
            for (auto it = after.crbegin(); it != after.crend(); ++it)
                stack.push_back({*it, false});
            stack.push_back({c, true});
            for (qsizetype b : beforeOf.value(c)) // pushed earliest first: popped latest first
                stack.push_back({b, false});
        }
    };
    // Two given back at one place were read apart when a removed entry after one (by the
    // neighbours their records name, hop by hop) is before the other, or is the other (entries
    // of a repeated key and their neighbours gone with them): that order holds, whichever was
    // removed later.
    auto removedBeside = [&](const RemovedEntry &r, bool next) {
        QSet<quint64> ids;
        const RemovedEntry::Anchor *a = next ? &r.next : &r.previous;
        for (int hop = 0; hop < kMaxHops; ++hop) {
            const RemovedEntry *other = recordAt(*a);
            if (!other || ids.contains(other->id))
                break;
            ids.insert(other->id);
            a = next ? &other->next : &other->previous;
        }
        return ids;
    };
    QHash<qsizetype, QSet<quint64>> afterOfCandidate, beforeOfCandidate;
    auto readBefore = [&](qsizetype x, qsizetype y) {
        auto found = afterOfCandidate.constFind(x);
        if (found == afterOfCandidate.cend())
            found = afterOfCandidate.insert(x, removedBeside(*candidates[x].entry, true));
        const QSet<quint64> &after = *found;
        found = beforeOfCandidate.constFind(y);
        if (found == beforeOfCandidate.cend())
            found = beforeOfCandidate.insert(y, removedBeside(*candidates[y].entry, false));
        const QSet<quint64> &before = *found;
        return after.contains(candidates[y].entry->id) || before.contains(candidates[x].entry->id)
               || after.intersects(before);
    };
    auto inReadOrder = [&](QList<qsizetype> list) {
        std::stable_sort(list.begin(), list.end(),
                         [&](qsizetype a, qsizetype b) { return *candidates[a].at < *candidates[b].at; });
        for (qsizetype i = 1; i < list.size(); ++i) {
            for (qsizetype j = i; j > 0 && *candidates[list[j]].at == *candidates[list[j - 1]].at
                                  && readBefore(list[j], list[j - 1]);
                 --j)
                std::swap(list[j], list[j - 1]);
        }
        return list;
    };
    // At one place, those placed after the text before it come first, unless read later.
    for (qsizetype c : inReadOrder(afterText + reversed(beforeText)))
        giveBack(c);
    std::stable_sort(backs.insertions.begin(), backs.insertions.end(),
                     [](const auto &a, const auto &b) { return a.at < b.at; });
    // Text given back inside another change would break it.
    QList<std::pair<qsizetype, qsizetype>> changed;
    changed.reserve(splices.size());
    for (const Splice &splice : splices)
        changed.append({splice.begin, splice.end});
    std::sort(changed.begin(), changed.end());
    for (const auto &insertion : std::as_const(backs.insertions)) {
        auto after = std::upper_bound(changed.cbegin(), changed.cend(), std::pair(insertion.at, insertion.at));
        // The last change that starts before the place.
        while (after != changed.cbegin()) {
            --after;
            if (after->first < insertion.at) {
                if (after->second > insertion.at)
                    return {};
                break;
            }
        }
    }

    // An entry that stays removed with an entry given back between it and a neighbour has
    // that one as its neighbour now: where each stood (in the text before this write) tells.
    if (removals.entries.size() == candidates.size())
        return backs;
    QHash<quint64, qsizetype> placeOf;
    for (const RemovedEntry &r : removals.entries) {
        if (candidateOf.contains(r.id))
            continue;
        auto placed = placeBy(r, true);
        if (!placed)
            placed = placeBy(r, false);
        if (placed)
            placeOf.insert(r.id, placed->at);
    }
    // Where the neighbour an anchor names stands: an entry or edge of the text (what is given
    // back at that very place goes between), an entry given back now (what goes there before
    // it, on the side of `next`, goes between) or one that stays removed (its place is shared).
    struct Bound {
        qsizetype at = 0;
        quint64 givenBack = 0;
        bool shared = false;
        /// The entry that stays removed whose place is shared.
        const RemovedEntry *removed = nullptr;
    };
    auto boundOf = [&](const RemovedEntry::Anchor &a, bool next) -> std::optional<Bound> {
        if (a.kind == RemovedEntry::Anchor::Kind::edge)
            return Bound{next ? t.size() : 0};
        if (a.kind == RemovedEntry::Anchor::Kind::entry) {
            if (const qsizetype k = present(a.key, a.later); k >= 0)
                return Bound{next ? entries[k].keyBegin : entries[k].end};
        }
        const RemovedEntry *other = recordAt(a);
        if (!other)
            return std::nullopt;
        if (const qsizetype x = candidateOf.value(other->id, -1); x >= 0) {
            if (!candidates[x].at)
                return std::nullopt;
            return Bound{*candidates[x].at, other->id};
        }
        if (const auto at = placeOf.constFind(other->id); at != placeOf.cend())
            return Bound{*at, 0, true, other};
        return std::nullopt;
    };
    const auto &ins = backs.insertions;
    auto neighbour = [&](const PutBacks::Insertion &y, qsizetype at, bool next) {
        const RemovedEntry &back = removals.entries.find(y.id).value();
        RemovedEntry::Anchor a;
        a.kind = RemovedEntry::Anchor::Kind::entry;
        a.key = back.key;
        a.later = back.later;
        a.gap = next ? t.mid(at, y.at - at) + back.text.left(back.head)
                     : back.text.right(back.tail) + t.mid(y.at, at - y.at);
        return a;
    };
    // Whether an anchor of an entry given back names `r`, removed still.
    auto names = [&](const RemovedEntry::Anchor &a, const RemovedEntry &r) {
        if (a.kind == RemovedEntry::Anchor::Kind::removed)
            return a.id == r.id;
        return a.kind == RemovedEntry::Anchor::Kind::entry && recordAt(a) == &r;
    };
    // Whether an entry given back at the very place of a bound stands on the near side of it:
    // always where the bound is in the text; where the bound stays removed with its place shared,
    // only when the given-back entry's record names it as its neighbour on the far side, or `r`
    // on the near side. Without that, an entry given back between two that stay removed (a key
    // written twice, say) leaves the nearer one's neighbour the farther one, and the text
    // between them is found elsewhere.
    auto sharedBy = [&](const PutBacks::Insertion &y, const Bound &bound, const RemovedEntry &r, bool next) {
        if (!bound.shared)
            return true;
        const RemovedEntry &back = removals.entries.find(y.id).value();
        return (bound.removed && names(next ? back.next : back.previous, *bound.removed))
            || names(next ? back.previous : back.next, r);
    };
    for (auto it = placeOf.cbegin(); it != placeOf.cend(); ++it) {
        const RemovedEntry &r = removals.entries.find(it.key()).value();
        const qsizetype at = *it;
        // Entries given back at its very place: the one whose record has `r` as its neighbour
        // on one side stands on that side of it. Without that, an entry emptied, given another
        // value and emptied again would take the place of the one given back beside it.
        const auto same = std::equal_range(ins.cbegin(), ins.cend(), PutBacks::Insertion{.at = at, .id = 0, .text = {}, .value = {}, .key = {}},
                                           [](const PutBacks::Insertion &a, const PutBacks::Insertion &b) {
                                               return a.at < b.at;
                                           });
        std::optional<PutBacks::Neighbour> after, before;
        for (auto y = same.first; y != same.second; ++y) {
            const RemovedEntry &back = removals.entries.find(y->id).value();
            if (!after && names(back.previous, r))
                after = PutBacks::Neighbour{r.id, true, neighbour(*y, at, true)};
            if (names(back.next, r))
                before = PutBacks::Neighbour{r.id, false, neighbour(*y, at, false)};
        }
        // The first entry given back after its place, before its next neighbour.
        if (after) {
            backs.neighbours.append(*after);
        } else if (const auto bound = boundOf(r.next, true)) {
            const auto y = std::upper_bound(ins.cbegin(), ins.cend(), at,
                                            [](qsizetype p, const PutBacks::Insertion &i) { return p < i.at; });
            if (y != ins.cend() && y->id != bound->givenBack
                && (y->at < bound->at || (y->at == bound->at && sharedBy(*y, *bound, r, true))))
                backs.neighbours.append({r.id, true, neighbour(*y, at, true)});
        }
        // The last entry given back before its place, after its previous neighbour.
        if (before) {
            backs.neighbours.append(*before);
        } else if (const auto bound = boundOf(r.previous, false)) {
            auto y = std::lower_bound(ins.cbegin(), ins.cend(), at,
                                      [](const PutBacks::Insertion &i, qsizetype p) { return i.at < p; });
            if (y != ins.cbegin() && (--y)->id != bound->givenBack
                && (y->at > bound->at || (y->at == bound->at && sharedBy(*y, *bound, r, false))))
                backs.neighbours.append({r.id, false, neighbour(*y, at, false)});
        }
    }
    return backs;
}

// The key a renamed entry has once written.
QString renamedKey(const WriteLine &line)
{
    return escapeForQuotes(line.key);
}

// Whether `now`, the entries of the text written, are the entries of `content` as `plan` leaves
// them with the entries of `backs` at their places and the appended ones after: the text given
// back reads as the entries it was taken with, and nothing around it reads otherwise.
bool readsBackWithPutBacks(const FileContent &content, const Plan &plan, const QList<WriteLine> &lines,
                           const QList<int> &appended, const PutBacks &backs, const Removals &removals,
                           const QList<Entry> &now)
{
    qsizetype j = 0;
    auto next = [&](const QString &key, const QString *value) {
        if (j >= now.size() || now[j].key != key || (value && now[j].value != *value))
            return false;
        ++j;
        return true;
    };
    qsizetype b = 0;
    auto givenBackUpTo = [&](qsizetype at) {
        for (; b < backs.insertions.size() && backs.insertions[b].at <= at; ++b) {
            const RemovedEntry &entry = removals.entries.find(backs.insertions[b].id).value();
            if (!next(entry.key, &backs.insertions[b].value))
                return false;
        }
        return true;
    };
    for (qsizetype k = 0; k < content.entries.size(); ++k) {
        const Entry &e = content.entries[k];
        if (!givenBackUpTo(e.keyBegin))
            return false;
        const auto &step = plan.steps[k];
        if (step.action == Plan::Action::remove)
            continue;
        if (!next(step.rename ? renamedKey(lines[step.line]) : e.key, nullptr))
            return false;
    }
    if (!givenBackUpTo(content.text.size()))
        return false;
    for (int l : appended) {
        if (!lines[l].value.isEmpty() && !next(keyAsWritten(lines[l]), nullptr))
            return false;
    }
    return j == now.size();
}

// `removals` after a write of `plan` over `content` that gave `backs` back and removed the
// entries of `taken` (entry and the text it took): records for the entries removed, none for the
// entries given back or whose key the file holds again, neighbours renamed by their new keys.
void recordRemovals(const FileContent &content, const KeyIndex &index, const Plan &plan,
                    const QList<WriteLine> &lines, const QList<int> &appended,
                    const QList<std::pair<qsizetype, Splice>> &taken, const PutBacks &backs, Removals &removals)
{
    const QString &t = content.text;
    const QList<Entry> &entries = content.entries;
    // Records that go, by id: an entry back in the file is a neighbour to find by its key.
    QHash<quint64, std::pair<QString, int>> gone;
    // The entries given back, as their records had them: where the key starts in their text,
    // what follows the ";", and the entries of their key after them.
    struct GivenBack {
        qsizetype head = 0, tail = 0;
        int later = 0;
    };
    QHash<quint64, GivenBack> givenBack;
    for (const auto &insertion : backs.insertions) {
        if (const auto it = removals.entries.constFind(insertion.id); it != removals.entries.cend())
            givenBack.insert(insertion.id, {it->head, it->tail, it->later});
    }
    auto drop = [&](QMap<quint64, RemovedEntry>::iterator it) {
        gone.insert(it.key(), {it->key, it->later});
        return removals.entries.erase(it);
    };
    QSet<QString> heldAgain;
    for (const auto &insertion : backs.insertions) {
        if (const auto it = removals.entries.find(insertion.id); it != removals.entries.end()) {
            heldAgain.insert(it->key); // an earlier entry of the key that found no place goes too
            if (it->added)
                removals.added.insert(it->key, *it->added);
            drop(it);
        }
    }
    for (const PutBacks::Neighbour &n : backs.neighbours) {
        if (const auto it = removals.entries.find(n.id); it != removals.entries.end())
            (n.next ? it->next : it->previous) = n.anchor;
    }
    QHash<QString, QString> renamed;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const auto &step = plan.steps[k];
        if (step.rename) {
            renamed.insert(entries[k].key, renamedKey(lines[step.line]));
            heldAgain.insert(renamedKey(lines[step.line]));
        }
    }
    for (int l : appended)
        heldAgain << lines[l].key << keyAsWritten(lines[l]);
    for (auto it = removals.entries.begin(); it != removals.entries.end();) {
        const auto found = index.lastEntry.constFind(it->key);
        if (heldAgain.contains(it->key)
            || (found != index.lastEntry.cend() && plan.steps[*found].action != Plan::Action::remove)) {
            it = drop(it);
            continue;
        }
        ++it;
    }
    for (RemovedEntry &entry : removals.entries) {
        for (RemovedEntry::Anchor *a : {&entry.previous, &entry.next}) {
            if (a->kind == RemovedEntry::Anchor::Kind::removed) {
                const auto back = gone.constFind(a->id);
                if (back == gone.cend())
                    continue;
                a->kind = RemovedEntry::Anchor::Kind::entry;
                a->key = back->first;
                a->later = back->second;
            }
            if (a->kind == RemovedEntry::Anchor::Kind::entry && a->later == 0) {
                if (const auto to = renamed.constFind(a->key); to != renamed.cend())
                    a->key = *to;
            }
        }
    }
    if (taken.isEmpty())
        return;

    QHash<qsizetype, quint64> idOf;
    for (const auto &[k, span] : taken)
        idOf.insert(k, removals.nextId++);
    const std::vector<int> later = laterOfKey(entries, index);
    // The neighbour of a removed entry at `step` (-1 or 1) from entry `k`: removed too, or staying
    // (by the key it has after this write and the entries of that key after it).
    auto anchor = [&](qsizetype k, int step, const Splice &span) {
        RemovedEntry::Anchor a;
        const qsizetype j = k + step;
        const bool edge = j < 0 || j >= entries.size();
        const qsizetype from = step < 0 ? (edge ? 0 : entries[j].end) : span.end;
        const qsizetype to = step < 0 ? span.begin : (edge ? t.size() : entries[j].keyBegin);
        if (to < from)
            return a;
        // An entry given back in this write between it and that neighbour is its neighbour now:
        // the nearest one, in the order they go in.
        const PutBacks::Insertion *nearest = nullptr;
        for (const auto &insertion : backs.insertions) {
            if (insertion.at < from || insertion.at > to || !givenBack.contains(insertion.id))
                continue;
            if (step < 0 || !nearest)
                nearest = &insertion;
        }
        if (nearest) {
            const GivenBack &back = givenBack.value(nearest->id);
            a.kind = RemovedEntry::Anchor::Kind::entry;
            a.key = nearest->key;
            a.later = back.later;
            a.gap = step > 0 ? t.mid(from, nearest->at - from) + nearest->text.left(back.head)
                             : nearest->text.right(back.tail) + t.mid(nearest->at, to - nearest->at);
            return a;
        }
        if (edge) {
            a.kind = RemovedEntry::Anchor::Kind::edge;
        } else if (const auto id = idOf.constFind(j); id != idOf.cend()) {
            a.kind = RemovedEntry::Anchor::Kind::removed;
            a.id = *id;
        } else {
            a.kind = RemovedEntry::Anchor::Kind::entry;
            const auto &stepOf = plan.steps[j];
            a.key = stepOf.rename ? renamedKey(lines[stepOf.line]) : entries[j].key;
            a.later = laterAt(later, j);
        }
        a.gap = t.mid(from, to - from);
        return a;
    };
    for (const auto &[k, span] : taken) {
        const Entry &e = entries[k];
        RemovedEntry removed;
        removed.id = idOf.value(k);
        removed.key = e.key;
        removed.value = e.value;
        removed.comment = e.comment;
        removed.text = t.mid(span.begin, span.end - span.begin);
        removed.head = e.keyBegin - span.begin;
        removed.tail = span.end - e.end;
        removed.inEffect = index.isLast(entries, k);
        removed.later = laterAt(later, k);
        removed.previous = anchor(k, -1, span);
        removed.next = anchor(k, 1, span);
        if (const auto added = removals.added.constFind(e.key); added != removals.added.cend())
            removed.added = *added;
        removals.entries.insert(removed.id, std::move(removed));
    }
}

} // namespace

namespace {

// The write of `apply`; `unplaced`: how many rows it appended that removed entries had a place
// for, as new entries at the end.
std::expected<QByteArray, QString> applyText(const FileContent &content, const KeyIndex &index,
                                             const QList<WriteLine> &lines, const ReadFilter &filter,
                                             LocalFileCommentStyle commentStyle, EmptyLines emptyLines,
                                             const QHash<QString, QString> *shown,
                                             std::optional<FileContent> *after, Removals *removals, int *unplaced)
{
    if (after)
        after->reset();
    if (unplaced)
        *unplaced = 0;
    const Plan plan = makePlan(content.entries, index, lines, filter, shown);
    if (!plan.changes)
        return content.originalBytes;
    if (!content.writeRefusal.isEmpty())
        return std::unexpected(content.writeRefusal);
    if (content.format == FileContent::Format::binaryPropertyList)
        return applyBinary(content, lines, plan, removals);

    const QString &t = content.text;
    const QString nl = lineEnd(t);
    QList<Splice> splices;
    QList<std::pair<qsizetype, Splice>> taken;
    // Entries our writes appended that go now: the splice of each and what completed the text
    // before it, in file order.
    struct AddedGoing {
        qsizetype splice = 0;
        qsizetype entry = 0;
        QString lead;
    };
    QList<AddedGoing> addedGoing;
    QList<std::pair<qsizetype, qsizetype>> removedAt; // entry, splice
    // Forms as read this write gives back, and those it changes first.
    QStringList formsBack;
    QList<std::pair<QString, FormAsRead>> formsTaken;
    const RemovedBeside beside(removals);
    const std::vector<int> later = removals ? laterOfKey(content.entries, index) : std::vector<int>();
    for (qsizetype k = 0; k < content.entries.size(); ++k) {
        const auto &step = plan.steps[k];
        const auto &e = content.entries[k];
        if (step.action == Plan::Action::remove) {
            const auto added = removals ? removals->added.constFind(e.key) : QHash<QString, AddedEntry>::const_iterator();
            std::optional<Splice> ours;
            if (removals && added != removals->added.cend())
                ours = addedRemoval(t, e, *added);
            if (ours)
                addedGoing.append({splices.size(), k, added->lead});
            if (removals)
                removedAt.append({k, splices.size()});
            splices.append(ours ? *ours
                                : removal(t, e, beside.floor(content, k, laterAt(later, k)),
                                          beside.ceiling(content, k, laterAt(later, k))));
        } else if (step.action == Plan::Action::update) {
            const WriteLine &line = lines[step.line];
            const auto form = removals && step.value && !step.rename ? removals->forms.constFind(e.key)
                                                                     : QHash<QString, FormAsRead>::const_iterator();
            if (removals && step.value && !step.rename && form != removals->forms.cend() && form->value == line.value) {
                // Back to its value as read: written as it was read.
                updateSplices(t, e, line, false, step.comment, false, commentStyle, nl, splices);
                splices.append({e.keyEnd, e.end, form->text});
                formsBack.append(e.key);
                continue;
            }
            if (removals && step.value && editChangesForm(e) && !removals->forms.contains(e.key))
                formsTaken.append({e.key, {e.value, t.mid(e.keyEnd, e.end - e.keyEnd)}});
            updateSplices(t, e, line, step.rename, step.comment, step.value, commentStyle, nl, splices);
        }
    }
    // An entry given back holding its value as read has its form as read again.
    auto recordGivenBackForms = [&](const PutBacks &backs) {
        for (const auto &[key, form] : backs.formsTaken)
            removals->forms.insert(key, form);
        for (const auto &insertion : backs.insertions) {
            const auto at = insertion.inEffect ? removals->forms.constFind(insertion.key) : removals->forms.cend();
            if (at != removals->forms.cend() && at->value == insertion.value)
                removals->forms.erase(at);
        }
    };
    auto recordForms = [&] {
        for (const QString &key : std::as_const(formsBack))
            removals->forms.remove(key);
        for (const auto &[key, form] : std::as_const(formsTaken))
            removals->forms.insert(key, form);
    };
    // What completed the text before an appended entry goes with it when nothing is left after
    // it; otherwise it stays, and the appended entry right after it that stays needs it next.
    QHash<QString, QString> leadsHandedOn;
    {
        qsizetype reach = t.size();
        for (qsizetype g = addedGoing.size(); g-- > 0;) {
            Splice &splice = splices[addedGoing[g].splice];
            if (splice.end != reach)
                break;
            if (leadBefore(t, splice.begin, addedGoing[g].lead))
                splice.begin -= addedGoing[g].lead.size();
            reach = splice.begin;
            addedGoing[g].lead.clear();
        }
        QString pending;
        qsizetype pendingEnd = -1;
        for (const AddedGoing &going : std::as_const(addedGoing)) {
            const Splice &splice = splices[going.splice];
            if (splice.begin != pendingEnd)
                pending.clear();
            pending += going.lead;
            pendingEnd = splice.end;
            const qsizetype k = going.entry + 1;
            if (pending.isEmpty() || k >= content.entries.size() || plan.steps[k].action == Plan::Action::remove)
                continue;
            const Entry &next = content.entries[k];
            const auto added = removals->added.constFind(next.key);
            if (added != removals->added.cend() && next.keyBegin - added->head.size() == pendingEnd)
                leadsHandedOn.insert(next.key, pending + added->lead);
        }
    }
    for (const auto &[k, s] : std::as_const(removedAt))
        taken.append({k, splices[s]});
    const bool keeps = std::any_of(plan.steps.begin(), plan.steps.end(),
                                   [](const Plan::Step &s) { return s.action != Plan::Action::remove; });
    QString lead;
    qsizetype stripped = 0;
    auto write = [&](const PutBacks &backs, std::optional<FileContent> *out, QList<int> &appended) {
        appended.clear();
        lead.clear();
        stripped = 0;
        for (int l : plan.appended) {
            if (!backs.lines.contains(l))
                appended.append(l);
        }
        // Text given back goes before any other change at its place (stable sort in spliced()).
        QList<Splice> all;
        all.reserve(backs.insertions.size() + splices.size());
        for (const auto &insertion : backs.insertions)
            all.append({insertion.at, insertion.at, insertion.text});
        all.append(splices);
        const QString block = newBlock(lines, appended, commentStyle, emptyLines, nl);
        return spliced(content, std::move(all), block, keeps || !backs.isEmpty(), nl, out, &lead, &stripped);
    };
    // What taking back an entry appended now must take with it.
    auto recordAdded = [&](const QList<int> &appended) {
        for (qsizetype k = 0; k < content.entries.size(); ++k) {
            if (plan.steps[k].action == Plan::Action::remove)
                removals->added.remove(content.entries[k].key);
        }
        bool first = true;
        for (int l : appended) {
            if (lines[l].value.isEmpty())
                continue;
            QString head = newEntryHead(lines[l], commentStyle, emptyLines, nl);
            if (first)
                head.remove(0, stripped);
            removals->added.insert(escapeForQuotes(lines[l].key),
                                   {first ? lead : QString(), head, newEntryTrail(emptyLines, nl)});
            first = false;
        }
        for (auto it = leadsHandedOn.cbegin(); it != leadsHandedOn.cend(); ++it) {
            if (const auto found = removals->added.find(it.key()); found != removals->added.end())
                found->lead = *it;
        }
    };
    QList<int> appended;
    if (removals && !removals->isEmpty() && !plan.appended.isEmpty()) {
        if (unplaced) {
            QSet<QString> recorded;
            for (const RemovedEntry &entry : std::as_const(removals->entries))
                recorded.insert(entry.key);
            for (int l : plan.appended)
                *unplaced += recorded.contains(lines[l].key) || recorded.contains(keyAsWritten(lines[l]));
        }
        const PutBacks backs = placePutBacks(content, index, plan, lines, *removals, splices);
        if (!backs.isEmpty()) {
            std::optional<FileContent> made;
            auto bytes = write(backs, &made, appended);
            if (bytes && !made) {
                // Not known from the changes alone: the bytes are read as the writer reads them
                // next, a text without a byte order mark in the encoding it was written in.
                if (auto loaded = load(*bytes, content.byteOrderMark ? std::nullopt : std::optional(content.encoding)))
                    made = std::move(*loaded);
            }
            if (bytes && made && readsBackWithPutBacks(content, plan, lines, appended, backs, *removals, made->entries)) {
                recordRemovals(content, index, plan, lines, appended, taken, backs, *removals);
                recordAdded(appended);
                recordForms();
                recordGivenBackForms(backs);
                if (after)
                    *after = std::move(made);
                if (unplaced)
                    *unplaced -= int(backs.lines.size());
                return bytes;
            }
        }
    }
    auto bytes = write(PutBacks(), after, appended);
    if (bytes && removals) {
        recordRemovals(content, index, plan, lines, appended, taken, PutBacks(), *removals);
        recordAdded(appended);
        recordForms();
    }
    return bytes;
}

} // namespace

std::expected<QByteArray, QString> apply(const FileContent &content, const KeyIndex &index,
                                         const QList<WriteLine> &lines, const ReadFilter &filter,
                                         LocalFileCommentStyle commentStyle, EmptyLines emptyLines,
                                         const QHash<QString, QString> *shown,
                                         std::optional<FileContent> *after, Removals *removals)
{
    if (!removals || removals->entries.isEmpty() || content.format == FileContent::Format::binaryPropertyList)
        return applyText(content, index, lines, filter, commentStyle, emptyLines, shown, after, removals, nullptr);
    const Removals before = *removals;
    int unplaced = 0;
    auto bytes = applyText(content, index, lines, filter, commentStyle, emptyLines, shown, after, removals, &unplaced);
    if (!bytes || unplaced == 0)
        return bytes;
    // A removed entry whose neighbour goes in this same write finds its place once that removal
    // is written and recorded: the removals first, then the rows given back, over that text.
    QSet<QString> givenBack;
    for (const RemovedEntry &entry : before.entries)
        givenBack.insert(entry.key);
    QList<WriteLine> staying;
    for (const WriteLine &line : lines) {
        if (!givenBack.contains(line.key) && !givenBack.contains(keyAsWritten(line)))
            staying.append(line);
    }
    Removals twoSteps = before;
    std::optional<FileContent> between;
    auto first = applyText(content, index, staying, filter, commentStyle, emptyLines, shown, &between, &twoSteps, nullptr);
    if (!first || *first == content.originalBytes)
        return bytes;
    if (!between) {
        auto loaded = load(*first, content.byteOrderMark ? std::nullopt : std::optional(content.encoding));
        if (!loaded)
            return bytes;
        between = std::move(*loaded);
    }
    std::optional<FileContent> made;
    int unplacedAfter = 0;
    auto second = applyText(*between, KeyIndex::of(between->entries), lines, filter, commentStyle, emptyLines, shown,
                            &made, &twoSteps, &unplacedAfter);
    if (!second || unplacedAfter >= unplaced)
        return bytes;
    *removals = std::move(twoSteps);
    if (after)
        *after = std::move(made);
    return second;
}

bool changesNothing(const FileContent &content, const KeyIndex &index, const QList<WriteLine> &lines,
                    const ReadFilter &filter, const QHash<QString, QString> &shown)
{
    return !makePlan(content.entries, index, lines, filter, &shown).changes;
}

std::expected<QByteArray, QString> applyValueEdits(const FileContent &content, const QList<ValueEdit> &edits,
                                                   LocalFileCommentStyle commentStyle,
                                                   std::optional<FileContent> *after)
{
    if (after)
        after->reset();
    // The step makePlan gives a line whose key the file holds as its last entry of that key.
    const QString &t = content.text;
    QString nl;
    QList<Splice> splices;
    for (const ValueEdit &edit : edits) {
        const Entry &e = content.entries[edit.entry];
        const WriteLine &line = edit.line;
        const bool comment = line.commentEdited && line.comment != e.comment;
        const bool value = line.value != e.value && line.value != edit.shown;
        if (!comment && !value)
            continue;
        if (comment && nl.isEmpty())
            nl = lineEnd(t); // a scan of the whole text, needed only for a comment
        updateSplices(t, e, line, false, comment, value, commentStyle, nl, splices);
    }
    if (splices.isEmpty())
        return content.originalBytes;
    if (!content.writeRefusal.isEmpty())
        return std::unexpected(content.writeRefusal);
    return spliced(content, std::move(splices), QString(), true, nl, after);
}

namespace {

// Value patches kept apart from a content's entries; past that the entries are made anew.
constexpr qsizetype kMaxValuePatches = 128;

// The bytes `text` takes in `encoding` (no byte order mark): UTF-8 counted, not encoded.
qsizetype encodedSize(QStringView text, fs::TextEncoding encoding)
{
    if (encoding != fs::TextEncoding::utf8)
        return text.size() * 2;
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair's two halves make four bytes.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

// A patch's place in the content's bytes: [begin, end) of the value between its quotes.
using BytePlace = ByteEdits::Place;

// Where positions of a text lie in its bytes (`byteSize` of them, which encode it exactly),
// asked for in ascending order: counted in one pass over the text before the last of them.
class ByteOffsets {
public:
    /// For a text that begins at byte `first` and is `textBytes` long.
    ByteOffsets(const QString &text, fs::TextEncoding encoding, qsizetype first, qsizetype textBytes)
        : m_text(text), m_utf8(encoding == fs::TextEncoding::utf8), m_mark(first),
          // A text of one byte a character needs no counting.
          m_direct(m_utf8 && textBytes == text.size()), m_bytes(first)
    {
    }

    qsizetype at(qsizetype position)
    {
        if (!m_utf8 || m_direct)
            return m_mark + position * (m_utf8 ? 1 : 2);
        m_bytes += encodedSize(QStringView(m_text).mid(m_at, position - m_at), fs::TextEncoding::utf8);
        m_at = position;
        return m_bytes;
    }

private:
    const QString &m_text;
    const bool m_utf8;
    const qsizetype m_mark;
    const bool m_direct;
    qsizetype m_at = 0, m_bytes;
};

// The places in `content`'s bytes of the values of `patches` (entry order).
QList<BytePlace> bytePlaces(const FileContent &content, const ValuePatches &patches)
{
    const qsizetype mark = !content.byteOrderMark ? 0 : content.encoding == fs::TextEncoding::utf8 ? 3 : 2;
    ByteOffsets offsets(content.text, content.encoding, mark, content.originalBytes.size() - mark);
    QList<BytePlace> places;
    places.reserve(patches.size());
    for (const ValuePatch &patch : patches) {
        const Entry &e = content.entries[patch.entry];
        const qsizetype begin = offsets.at(e.valueBegin + 1);
        places.append({begin, offsets.at(e.valueEnd - 1)});
    }
    return places;
}

QByteArray encodedPiece(const QString &text, fs::TextEncoding encoding)
{
    return fs::encodeText(text, encoding, false);
}

// Whether the entry at `e` of `content`'s text, with `value` written between its quotes, reads
// back as the same entry with that value. Where an entry starts and ends depends only on the
// text after the entry before it, so its own text is parsed alone.
bool readsBackAs(const FileContent &content, qsizetype k, const QString &value)
{
    const QString &t = content.text;
    const Entry &e = content.entries[k];
    const qsizetype from = k > 0 ? content.entries[k - 1].end : 0;
    QString window;
    window.reserve(e.end - from + value.size());
    window += QStringView(t).mid(from, e.valueBegin + 1 - from);
    window += value;
    window += QStringView(t).mid(e.valueEnd - 1, e.end - (e.valueEnd - 1));
    auto entries = Parser(window).run();
    if (!entries || entries->size() != 1)
        return false;
    const Entry &read = entries->front();
    return read.key == e.key && read.comment == e.comment && read.value == value && read.valueQuoted
           && read.valueBegin >= 0 && read.end == window.size();
}

} // namespace

EntryMarks EntryMarks::of(const FileContent &content, const QByteArray &bytes, qsizetype stride)
{
    EntryMarks marks;
    marks.stride = stride;
    if (content.format != FileContent::Format::text)
        return marks;
    const fs::TextPieces pieces(bytes);
    if (pieces.encoding() != content.encoding || pieces.byteOrderMark() != content.byteOrderMark)
        return marks;
    ByteOffsets offsets(content.text, content.encoding, pieces.taken(), bytes.size() - pieces.taken());
    marks.bytes.reserve(content.entries.size() / stride + 1);
    marks.bytes.append(pieces.taken());
    for (qsizetype k = stride; k < content.entries.size(); k += stride)
        marks.bytes.append(offsets.at(content.entries[k - 1].end));
    return marks;
}

std::optional<PatchedBytes> applyValueEditsAsPatches(const FileContent &content, const ValuePatches &patches,
                                                     const QByteArray &current, const QList<ValueEdit> &edits)
{
    if (content.format != FileContent::Format::text || !content.writeRefusal.isEmpty()
        || edits.size() > kMaxValuePatches)
        return std::nullopt;
    const auto patchOf = [&patches](qsizetype entry) -> const ValuePatch * {
        const auto found = std::lower_bound(patches.cbegin(), patches.cend(), entry,
                                            [](const ValuePatch &p, qsizetype at) { return p.entry < at; });
        return found != patches.cend() && found->entry == entry ? &*found : nullptr;
    };
    // The step applyValueEdits takes for each edit.
    ValuePatches added;
    for (const ValueEdit &edit : edits) {
        const Entry &e = content.entries[edit.entry];
        const WriteLine &line = edit.line;
        if (line.commentEdited && line.comment != e.comment)
            return std::nullopt;
        const ValuePatch *patch = patchOf(edit.entry);
        const QString &now = patch ? patch->value : e.value;
        if (line.value == now || line.value == edit.shown)
            continue;
        if (e.valueBegin < 0 || !e.valueQuoted)
            return std::nullopt;
        added.append({edit.entry, escapeForQuotes(line.value)});
    }
    std::sort(added.begin(), added.end(), [](const ValuePatch &a, const ValuePatch &b) { return a.entry < b.entry; });
    ValuePatches all = added.isEmpty()
                           ? patches
                           : mergedByPosition(patches, added, [](const ValuePatch &patch) { return patch.entry; });
    // A place depends on the entry alone: one count over the text serves the patches so far
    // and the new ones.
    const QList<BytePlace> places = bytePlaces(content, all);
    // The bytes the patches so far make are the bytes the file holds.
    qsizetype sizeBefore = content.originalBytes.size();
    for (qsizetype p = 0, a = 0; p < patches.size(); ++p) {
        while (all[a].entry != patches[p].entry)
            ++a;
        sizeBefore += encodedSize(patches[p].value, content.encoding) - (places[a].end - places[a].begin);
    }
    if (sizeBefore != current.size())
        return std::nullopt;
    if (added.isEmpty())
        return PatchedBytes{current, patches, false};

    // The bytes must read back as the text they were made from (see decodesBack).
    const bool utf8 = content.encoding == fs::TextEncoding::utf8;
    if (!utf8 && !content.byteOrderMark)
        return std::nullopt;
    // A NUL character of a UTF-8 text is its one zero byte: the bytes, half the size, are searched.
    if (utf8 && ((!content.byteOrderMark && content.text.startsWith(QChar(0xFEFF)))
                 || std::memchr(content.originalBytes.constData(), 0, size_t(content.originalBytes.size()))))
        return std::nullopt;
    for (const ValuePatch &patch : std::as_const(added)) {
        if (!QStringView(patch.value).isValidUtf16() || (utf8 && patch.value.contains(QChar(u'\0'))))
            return std::nullopt;
        if (!readsBackAs(content, patch.entry, patch.value))
            return std::nullopt;
    }

    if (all.size() > kMaxValuePatches)
        return std::nullopt;

    ByteEdits spliced;
    for (qsizetype p = 0; p < places.size(); ++p)
        spliced.append(places[p], encodedPiece(all[p].value, content.encoding));
    return PatchedBytes{spliced.appliedTo(content.originalBytes), std::move(all), true};
}

std::optional<QByteArray> spliceValues(const QByteArray &bytes, const RowsAsRead &rows, const ReadFilter &filter,
                                      const SpliceHints &hints)
{
    const std::optional<ByteEdits> edits = spliceValueEdits(bytes, rows, filter, hints);
    if (!edits)
        return std::nullopt;
    return edits->isEmpty() ? bytes : edits->appliedTo(bytes);
}

std::optional<ByteEdits> spliceValueEdits(const QByteArray &bytes, const RowsAsRead &rows, const ReadFilter &filter,
                                          const SpliceHints &hints)
{
    if (binaryplist::isBinary(bytes))
        return std::nullopt;
    const bool known = hints.changedRows.has_value();
    // Rows checked before: the entries of those that may have changed, in order. Otherwise the
    // row of each read position.
    QList<qsizetype> targets;
    std::vector<qsizetype> rowOf;
    qsizetype positions = 0;
    if (known) {
        if (hints.changedRows->isEmpty())
            return ByteEdits();
        for (qsizetype r : *hints.changedRows) {
            const qsizetype entry = rows.entry(r);
            if (entry < 0 || (!targets.isEmpty() && entry <= targets.last()))
                return std::nullopt;
            targets.append(entry);
        }
    } else {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (rows.entry(r) < 0)
                return std::nullopt; // a row added since
            positions = std::max(positions, rows.entry(r) + 1);
        }
        rowOf.reserve(size_t(positions));
        preferHugePages(rowOf.data(), rowOf.capacity() * sizeof(qsizetype));
        rowOf.assign(size_t(positions), -1);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            qsizetype &row = rowOf[size_t(rows.entry(r))];
            if (row >= 0)
                return std::nullopt;
            row = r;
        }
    }
    fs::TextPieces pieces(bytes);
    qsizetype k = 0; // the entry the walk reaches next
    EntryMarks *const marks = hints.marks;
    if (marks && marks->bytes.isEmpty())
        marks->bytes.append(pieces.taken());
    // Rows checked before: the walk begins at the last mark before the first of them.
    if (known && marks) {
        const qsizetype m = std::min(targets.first() / marks->stride, marks->bytes.size() - 1);
        if (m > 0 && pieces.skipTo(marks->bytes[m]))
            k = m * marks->stride;
    }
    // Keys by their hashes alone, unless known to be unique: a key twice (or two keys of one
    // hash) leaves the file to a whole plan, which knows which of them is in effect.
    const bool hashKeys = !known && !hints.keysUnique;
    std::vector<size_t> keyHashes;
    if (hashKeys) {
        keyHashes.reserve(size_t(positions));
        preferHugePages(keyHashes.data(), keyHashes.capacity() * sizeof(size_t));
    }
    // The splices, as byte places and the texts that go there.
    QList<BytePlace> places;
    QStringList texts;
    QList<Splice> made;
    qsizetype matched = 0, next = 0;
    // The value of row `r` into its entry `e`: false when the file is to be planned whole.
    const auto spliceRow = [&](const QString &t, const Entry &e, qsizetype r, QStringView value, ByteOffsets &offsets) {
        const QString &now = rows.value(r);
        if (now == value)
            return true;
        // An emptied or hidden value removes the entry from what a read shows; one that must be
        // escaped would read back as another text than the rows hold. An entry whose form the
        // edit changes is recorded by the whole write, for its value taken back.
        if (now.isEmpty() || filter.hides(now) || escapeForQuotes(now) != now || e.valueBegin < 0 || !e.valueQuoted
            || escapeForQuotes(value.toString()) != value)
            return false;
        // The splice apply() makes for a value edited alone. Each piece is encoded alone: it
        // must be whole characters (it lies between quotes or other plain characters of the
        // text, so the text's encoding gives the same bytes).
        WriteLine line;
        line.key = rows.key(r);
        line.value = now;
        made.clear();
        updateSplices(t, e, line, false, false, true, LocalFileCommentStyle::line, QString(), made);
        for (Splice &splice : made) {
            if (!QStringView(splice.text).isValidUtf16())
                return false;
            const qsizetype begin = offsets.at(splice.begin);
            places.append({begin, offsets.at(splice.end)});
            texts.append(std::move(splice.text));
        }
        return true;
    };
    // One entry against its row: false when the file is to be planned whole.
    const auto take = [&](const QString &t, const Entry &e, ByteOffsets &offsets) {
        const qsizetype at = k++;
        if (known && at != targets[next])
            return true;
        const QStringView key = tokenText(t, e.keyBegin, e.keyEnd);
        const QStringView value = e.valueBegin < 0 ? key : tokenText(t, e.valueBegin, e.valueEnd);
        if (known) {
            const qsizetype r = (*hints.changedRows)[next++];
            return rows.key(r) == key && spliceRow(t, e, r, value, offsets);
        }
        if (hashKeys)
            keyHashes.push_back(qHash(key));
        const qsizetype r = at < positions ? rowOf[size_t(at)] : -1;
        const bool shown = !filter.hides(value);
        if (r < 0)
            return !shown; // otherwise its row was removed
        if (!shown || rows.key(r) != key)
            return false;
        ++matched;
        if (const QString *typed = rows.typedComment(r)) {
            const qsizetype begin = e.comments.isEmpty() ? e.keyBegin : e.comments.first().begin;
            const QString own = e.comments.isEmpty() ? QString()
                                                     : cleanComment(QStringView(t).mid(begin, e.comments.last().gapEnd - begin));
            if (*typed != own)
                return false;
        }
        return spliceRow(t, e, r, value, offsets);
    };
    // The text is decoded a piece at a time and walked as far as its entries are whole: where
    // an entry starts and ends depends only on the text after the entry before it, so the
    // rest is walked again with the next piece, as a walk of the whole text would walk it.
    // Rows checked before need the walk only as far as the last of them.
    QString text;
    qsizetype first = pieces.taken(); // the byte where `text` begins
    qsizetype want = hints.pieceBytes;
    for (bool done = false; !done;) {
        if (!pieces.next(text, want))
            return std::nullopt;
        ByteOffsets offsets(text, pieces.encoding(), first, pieces.taken() - first);
        qsizetype walked = 0;
        bool refused = false;
        const bool whole = scan(text, [&](const Entry &e) {
            if (marks && k % marks->stride == 0 && k / marks->stride == marks->bytes.size())
                marks->bytes.append(offsets.at(walked));
            if (!take(text, e, offsets)) {
                refused = true;
                return false;
            }
            walked = e.end;
            done = known && next == targets.size();
            return !done;
        });
        if (refused)
            return std::nullopt;
        if (!done && pieces.atEnd()) {
            if (!whole)
                return std::nullopt;
            done = true;
        }
        first = offsets.at(walked);
        text.remove(0, walked);
        // No entry ends in what is held: the next piece is at least as long, so an entry of
        // any length is walked again only a few times.
        want = walked > 0 ? hints.pieceBytes : std::max(hints.pieceBytes, pieces.taken() - first);
    }
    if (known ? next != targets.size() : matched != rows.size())
        return std::nullopt;
    if (hashKeys) {
        std::sort(keyHashes.begin(), keyHashes.end());
        if (std::adjacent_find(keyHashes.begin(), keyHashes.end()) != keyHashes.end())
            return std::nullopt;
    }
    ByteEdits edits;
    for (qsizetype p = 0; p < places.size(); ++p)
        edits.append({places[p].begin, places[p].end}, encodedPiece(texts[p], pieces.encoding()));
    return edits;
}

EntryMarks EntryMarks::shiftedBy(const ByteEdits &edits) const
{
    EntryMarks moved;
    moved.stride = stride;
    moved.bytes.reserve(bytes.size());
    qsizetype e = 0, by = 0;
    for (const qsizetype at : bytes) {
        for (; e < edits.places.size() && edits.places[e].end < at; ++e)
            by += edits.pieces[e].size() - (edits.places[e].end - edits.places[e].begin);
        // An edit at the mark itself may belong to either entry: the walk is made again there.
        if (e < edits.places.size() && edits.places[e].begin <= at)
            break;
        moved.bytes.append(at + by);
    }
    return moved;
}

std::optional<FileContent> patched(const FileContent &content, const ValuePatches &patches)
{
    if (patches.isEmpty())
        return content;
    QList<Splice> splices;
    splices.reserve(patches.size());
    for (const ValuePatch &patch : patches) {
        const Entry &e = content.entries[patch.entry];
        splices.append({e.valueBegin + 1, e.valueEnd - 1, patch.value});
    }
    std::optional<FileContent> after;
    if (!spliced(content, std::move(splices), QString(), true, QString(), &after))
        return std::nullopt;
    return after;
}

QByteArray fresh(const QList<WriteLine> &lines, LocalFileCommentStyle commentStyle, EmptyLines emptyLines)
{
    QList<int> order;
    QHash<QString, int> lineOfKey;
    for (int l = 0; l < lines.size(); ++l)
        lineOfKey.insert(lines[l].key, l);
    for (int l = 0; l < lines.size(); ++l) {
        if (lineOfKey.value(lines[l].key) == l)
            order.append(l);
    }
    QString block = newBlock(lines, order, commentStyle, emptyLines, QStringLiteral("\n"));
    while (!block.isEmpty() && isLineBreak(block[0]))
        block.remove(0, 1);
    return block.toUtf8();
}

QString escapeForQuotes(const QString &asWritten)
{
    QString out;
    out.reserve(asWritten.size());
    const qsizetype n = asWritten.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = asWritten[k];
        if (c == u'\\') {
            if (k + 1 < n) {
                out += c;
                out += asWritten[++k];
            } else {
                out += QStringLiteral("\\\\");
            }
        } else if (c == u'"') {
            out += QStringLiteral("\\\"");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else {
            out += c;
        }
    }
    return out;
}

QString escapeRaw(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (QChar c : raw) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescape(const QString &asWritten)
{
    QString out;
    out.reserve(asWritten.size());
    const qsizetype n = asWritten.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = asWritten[k];
        if (c != u'\\' || k + 1 >= n) {
            out += c;
            continue;
        }
        const QChar d = asWritten[++k];
        switch (d.unicode()) {
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'a': out += u'\a'; break;
        case u'b': out += u'\b'; break;
        case u'f': out += u'\f'; break;
        case u'v': out += u'\v'; break;
        case u'U':
        case u'u': {
            qsizetype e = k + 1;
            auto isHex = [](QChar h) {
                return (h >= u'0' && h <= u'9') || (h >= u'a' && h <= u'f') || (h >= u'A' && h <= u'F');
            };
            while (e < n && e < k + 5 && isHex(asWritten[e]))
                ++e;
            if (e > k + 1) {
                out += QChar(char16_t(asWritten.mid(k + 1, e - k - 1).toUInt(nullptr, 16)));
                k = e - 1;
            } else {
                out += d;
            }
            break;
        }
        default:
            if (d >= u'0' && d <= u'7') {
                qsizetype e = k;
                while (e < n && e < k + 3 && asWritten[e] >= u'0' && asWritten[e] <= u'7')
                    ++e;
                out += QChar(char16_t(asWritten.mid(k, e - k).toUInt(nullptr, 8)));
                k = e - 1;
            } else {
                out += d;
            }
        }
    }
    return out;
}

} // namespace varnolt::strings
