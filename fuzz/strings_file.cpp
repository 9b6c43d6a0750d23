// .strings files (text and binary property list): written back unedited they keep their bytes;
// one edited value reads back as the only change, or the write is refused with a message; a value
// spliced into the bytes as read gives what the whole write gives, decoded in pieces of any size
// and told which values changed alone; entries removed one save after the other and put back
// together give the bytes as read, in a text or a binary list; changes saved one after the other
// (values edited or emptied, rows removed and added) and taken back, last first, give the bytes
// as read, each entry at its place and in its form as read; so does a row put back in the save
// that empties another, that emptying then taken back.

#include "formats/xcode/stringsfile.h"
#include "fuzz/fuzzcheck.h"

#include <QHash>

#include <algorithm>
#include <optional>

using namespace varnolt;

namespace {

struct Shown {
    QString value;
    QString comment;
    bool operator==(const Shown &) const = default;
};

QHash<QString, Shown> shownByKey(const QList<strings::Line> &lines)
{
    QHash<QString, Shown> out;
    for (const strings::Line &line : lines)
        out.insert(line.key, {line.value, line.comment});
    return out;
}

// The reader's lines as rows, for a splice into the bytes they were read from.
class Rows final : public strings::RowsAsRead {
public:
    explicit Rows(const QList<strings::WriteLine> &lines) : m_lines(lines) {}
    qsizetype size() const override { return m_lines.size(); }
    qsizetype entry(qsizetype r) const override { return m_lines[r].originalIndex.value_or(-1); }
    const QString &key(qsizetype r) const override { return m_lines[r].key; }
    const QString &value(qsizetype r) const override { return m_lines[r].value; }
    const QString *typedComment(qsizetype) const override { return nullptr; }

private:
    const QList<strings::WriteLine> &m_lines;
};

// Removes the row at one place, then the row at another, and puts both back: the bytes as read.
void removeAndPutBack(const strings::FileContent &content, const QList<strings::WriteLine> &asRead, size_t seed)
{
    if (!content.writeRefusal.isEmpty())
        return;
    // A binary list may refuse a write that would change how an entry is stored.
    const bool binary = content.format == strings::FileContent::Format::binaryPropertyList;
    const strings::ReadFilter filter;
    strings::Removals removals;
    strings::FileContent now = content;
    const qsizetype first = qsizetype(seed % size_t(asRead.size()));
    const qsizetype second = qsizetype((seed / 7) % size_t(asRead.size()));
    QList<strings::WriteLine> lines = asRead;
    for (const qsizetype row : {first, second}) {
        lines.removeIf([&](const strings::WriteLine &line) { return line.key == asRead[row].key; });
        QList<strings::WriteLine> unplaced = lines;
        for (auto &line : unplaced)
            line.originalIndex.reset(); // no read positions to relocate
        const auto removed = strings::apply(now, strings::KeyIndex::of(now.entries), unplaced, filter,
                                            LocalFileCommentStyle::line, EmptyLines::beforeComments, nullptr, nullptr,
                                            &removals);
        fuzz::check(removed.has_value() || binary, "a removal is written", removed ? QString() : removed.error());
        if (!removed)
            return;
        // What is left of a text without a byte order mark is read in the encoding it was written in.
        auto reread = strings::load(*removed, content.byteOrderMark ? std::nullopt : std::optional(content.encoding));
        fuzz::check(reread.has_value(), "a removal reads", reread ? QString() : reread.error().message());
        fuzz::check(!reread || (reread->encoding == content.encoding && reread->byteOrderMark == content.byteOrderMark),
                    "a removal keeps the file's encoding");
        if (!reread || !reread->writeRefusal.isEmpty())
            return;
        now = std::move(*reread);
    }
    QList<strings::WriteLine> all = asRead;
    for (auto &line : all)
        line.originalIndex.reset();
    const auto back = strings::apply(now, strings::KeyIndex::of(now.entries), all, filter, LocalFileCommentStyle::line,
                                     EmptyLines::beforeComments, nullptr, nullptr, &removals);
    fuzz::check(back.has_value(), "rows put back are written", back ? QString() : back.error());
    if (!back)
        return;
    fuzz::check(*back == content.originalBytes, "rows put back give the bytes as read",
                fuzz::firstDifference(content.originalBytes, *back));
    fuzz::check(removals.entries.isEmpty() && removals.added.isEmpty(), "nothing put back stays recorded as removed");
}

// One change of a sequence: a value edited or emptied, a row removed, a row added.
struct Change {
    enum class Kind { edit, empty, remove, add } kind;
    QString key;
};

// The lines after `change`; none when it does not apply.
std::optional<QList<strings::WriteLine>> changed(QList<strings::WriteLine> lines, const Change &change, int step)
{
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const auto &line) { return line.key == change.key; });
    switch (change.kind) {
    case Change::Kind::add:
        if (at != lines.end())
            return std::nullopt;
        lines.append({change.key, QStringLiteral("added %1").arg(step), step % 2 ? QStringLiteral("a note") : QString(), {}});
        return lines;
    case Change::Kind::edit:
        if (at == lines.end())
            return std::nullopt;
        at->value = QStringLiteral("edited %1").arg(step);
        return lines;
    case Change::Kind::empty:
        if (at == lines.end())
            return std::nullopt;
        at->value.clear();
        return lines;
    case Change::Kind::remove:
        if (at == lines.end())
            return std::nullopt;
        lines.erase(at);
        return lines;
    }
    return std::nullopt;
}

// The rows of `states` saved one after the other, each save over what the one before wrote with
// what it recorded, from the first state (the rows as read) to the last (as read again): the
// bytes as read. A value back to its text as read is written as it was read (bare, `key;`, a
// raw quote or line break).
void savedInTurn(const strings::FileContent &content, const QList<QList<strings::WriteLine>> &states,
                 const QString &steps)
{
    if (!content.writeRefusal.isEmpty())
        return;
    const strings::ReadFilter filter;
    strings::Removals removals;
    strings::FileContent now = content;
    auto shownOf = [](const QList<strings::WriteLine> &lines) {
        QHash<QString, QString> shown;
        for (const auto &line : lines) {
            if (!line.value.isEmpty()) {
                shown.insert(line.key, line.value);
                shown.insert(strings::escapeForQuotes(line.key), line.value);
            }
        }
        return shown;
    };
    for (qsizetype s = 1; s < states.size(); ++s) {
        const QHash<QString, QString> shown = shownOf(states[s - 1]);
        QList<strings::WriteLine> lines = states[s];
        for (auto &line : lines)
            line.originalIndex.reset();
        const auto written = strings::apply(now, strings::KeyIndex::of(now.entries), lines, filter,
                                            LocalFileCommentStyle::line, EmptyLines::beforeComments, &shown, nullptr,
                                            &removals);
        if (!written)
            return; // refused, with its message (a binary list that cannot hold a text)
        auto reread = strings::load(*written, content.byteOrderMark ? std::nullopt : std::optional(content.encoding));
        fuzz::check(reread.has_value(), "a save of a sequence reads", steps + (reread ? QString() : reread.error().message()));
        if (!reread->writeRefusal.isEmpty())
            return;
        now = std::move(*reread);
    }
    fuzz::check(now.originalBytes == content.originalBytes, "changes saved and taken back give the bytes as read",
                steps + fuzz::firstDifference(content.originalBytes, now.originalBytes));
}

// Changes saved one after the other, then taken back one save each, last first.
void changesTakenBack(const strings::FileContent &content, const QList<strings::WriteLine> &asRead,
                      const QList<Change> &changes)
{
    const auto made = fuzz::madeAndTakenBack(asRead, changes, changed);
    if (!made)
        return;
    QString steps;
    for (const Change &change : changes)
        steps += QStringLiteral("%1 %2; ").arg(int(change.kind)).arg(change.key);
    savedInTurn(content, *made, steps);
}

// A row removed, then put back in the save that empties another row (an undo and a new change
// saved together), then the emptying taken back: the bytes as read.
void putBackWithAnEmptying(const strings::FileContent &content, const QList<strings::WriteLine> &asRead,
                           const QString &removedKey, const QString &emptiedKey)
{
    if (removedKey == emptiedKey)
        return;
    const auto removed = changed(asRead, {Change::Kind::remove, removedKey}, 1);
    const auto emptied = changed(asRead, {Change::Kind::empty, emptiedKey}, 2);
    if (removed && emptied)
        savedInTurn(content, {asRead, *removed, *emptied, asRead},
                    QStringLiteral("remove %1; put it back and empty %2; fill it again; ").arg(removedKey, emptiedKey));
}

// Whether an entry begins on the line where the one before it ends.
bool entriesShareALine(const strings::FileContent &content)
{
    for (qsizetype k = 1; k < content.entries.size(); ++k) {
        const qsizetype from = content.entries[k - 1].end, to = content.entries[k].keyBegin;
        if (!QStringView(content.text).mid(from, to - from).contains(u'\n'))
            return true;
    }
    return false;
}

// The sequences each input goes through, on the rows its size picks.
void sequences(const strings::FileContent &content, const QList<strings::WriteLine> &asRead, size_t seed)
{
    using K = Change::Kind;
    const QString added = QStringLiteral("zz added");
    changesTakenBack(content, asRead, {{K::add, added}, {K::remove, added}});
    changesTakenBack(content, asRead, {{K::add, added}, {K::empty, added}});
    changesTakenBack(content, asRead, {{K::add, added}, {K::edit, added}, {K::remove, added}});
    if (asRead.isEmpty())
        return;
    const QString first = asRead[qsizetype(seed % size_t(asRead.size()))].key;
    const QString second = asRead[qsizetype((seed / 5) % size_t(asRead.size()))].key;
    changesTakenBack(content, asRead, {{K::remove, first}, {K::add, added}});
    changesTakenBack(content, asRead, {{K::add, added}, {K::remove, first}, {K::remove, added}});
    changesTakenBack(content, asRead, {{K::empty, first}, {K::remove, second}});
    changesTakenBack(content, asRead, {{K::edit, first}, {K::remove, first}});
    changesTakenBack(content, asRead, {{K::edit, first}, {K::add, added}, {K::remove, second}});
    // An emptied entry given another value after its neighbour went: taken back, it goes
    // where it was read. (Entries sharing a line may come back on lines of their own, which
    // real files never show: those files are passed by.)
    if (!entriesShareALine(content)) {
        changesTakenBack(content, asRead, {{K::empty, first}, {K::remove, second}, {K::edit, first}});
        changesTakenBack(content, asRead, {{K::empty, first}, {K::empty, second}, {K::edit, first}});
    }
    // The row removed and put back beside the one emptied meanwhile: read before it, after it,
    // or anywhere. (Files that write a key twice are passed by: an earlier entry of a repeated
    // key may come back beside another neighbour.)
    if (strings::KeyIndex::of(content.entries).hasDuplicates)
        return;
    const qsizetype at = qsizetype(seed % size_t(asRead.size()));
    if (at > 0)
        putBackWithAnEmptying(content, asRead, first, asRead[at - 1].key);
    if (at + 1 < asRead.size())
        putBackWithAnEmptying(content, asRead, first, asRead[at + 1].key);
    putBackWithAnEmptying(content, asRead, first, second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto content = strings::load(bytes);
    if (!content)
        return 0;
    const strings::ReadFilter filter;
    const QList<strings::Line> lines = strings::lines(*content, filter);
    QList<strings::WriteLine> writes;
    for (const strings::Line &line : lines)
        writes.append({line.key, line.value, line.comment, line.index});

    const auto unedited = strings::apply(*content, writes, filter);
    fuzz::check(unedited.has_value() && *unedited == bytes, "an unedited file keeps its bytes",
                unedited ? fuzz::firstDifference(bytes, *unedited) : unedited.error());
    const auto splicedAsRead = strings::spliceValues(bytes, Rows(writes), filter);
    fuzz::check(!splicedAsRead || *splicedAsRead == bytes, "rows as read splice nothing",
                splicedAsRead ? fuzz::firstDifference(bytes, *splicedAsRead) : QString());
    sequences(*content, writes, size);
    if (writes.isEmpty())
        return 0;
    removeAndPutBack(*content, writes, size);

    const QString newValue = QStringLiteral("edited \u00e9 \\\" \U0001F600");
    writes.front().value = newValue;
    const auto edited = strings::apply(*content, writes, filter);
    const auto spliced = strings::spliceValues(bytes, Rows(writes), filter);
    fuzz::check(!spliced || (edited && *spliced == *edited), "a spliced value is what the whole write writes",
                spliced && edited ? fuzz::firstDifference(*edited, *spliced) : QString());
    strings::SpliceHints small;
    small.pieceBytes = qsizetype(1 + size % 7);
    fuzz::check(strings::spliceValues(bytes, Rows(writes), filter, small) == spliced,
                "a splice decoded in small pieces is the same");
    if (spliced) {
        // The rows are now checked against the spliced bytes: a later splice told which value
        // changed since looks at that one alone, and gives what a check of every row gives.
        QList<strings::WriteLine> later = writes;
        later.front().value = QStringLiteral("again");
        strings::SpliceHints known;
        known.keysUnique = true;
        known.changedRows = QList<qsizetype>{0};
        fuzz::check(strings::spliceValues(*spliced, Rows(later), filter, known)
                        == strings::spliceValues(*spliced, Rows(later), filter),
                    "a splice of the changed values alone is what a check of every row gives");
    }
    if (!edited)
        return 0; // refused, with its message
    const auto reread = strings::load(*edited);
    fuzz::check(reread.has_value(), "an edited file reads", reread ? QString() : reread.error().message());
    QHash<QString, Shown> expected = shownByKey(lines);
    expected[lines.front().key].value = newValue;
    const QHash<QString, Shown> actual = shownByKey(strings::lines(*reread, filter));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        fuzz::check(actual.contains(it.key()), "an edit keeps every entry", it.key());
        fuzz::check(actual.value(it.key()).value == it->value, "an edit changes only its own value",
                    it.key() + u'=' + actual.value(it.key()).value + QStringLiteral(" expected ") + it->value);
        fuzz::check(actual.value(it.key()).comment == it->comment, "an edit keeps the comments", it.key());
    }
    fuzz::check(actual.size() == expected.size(), "an edit adds no entry");
    return 0;
}
