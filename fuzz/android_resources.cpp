// Android string resource files, the whole road of an edit: read, written back unedited (the same
// bytes), one value edited (the file re-reads as exactly that change) or one row removed (its
// element and its own comment go, no other byte), and the edit or removal taken back (the bytes
// as read), as is a value added under a new key. The input's size picks the row and the change.
// Then sessions of several saves taken back last first give the bytes as read: one drawn from
// the input's bytes, and a pattern of sessions on the row the size picks (in a seed replayed by
// the tests, every pattern on every row, in both folders).

#include "core/extraskeys.h"
#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"
#include "formats/resource_sequence.h"
#include "fuzz/fuzzcheck.h"

#include <algorithm>

using namespace varnolt;

namespace {

struct Seen {
    QString key;
    QString value;
    QString comment;
    bool operator==(const Seen &) const = default;
};

QList<Seen> seen(const resources::File &file)
{
    QList<Seen> out;
    for (const auto &entry : file.entries)
        out.append({entry.line.key, entry.line.value, entry.line.comment});
    return out;
}

QString describe(const QList<Seen> &lines)
{
    QString out;
    for (const Seen &line : lines)
        out += line.key + u'=' + line.value + QStringLiteral(" /*") + line.comment + QStringLiteral("*/\n");
    return out;
}

// Values a user types that read back as typed: quotes and backslashes read back escaped, by
// design, and an "&" typed into markup reads back as its entity.
const QString kValues[] = {
    QStringLiteral("edited \u00e9 \U0001F600"),
    QStringLiteral("Tom & Jerry <3 > 2"),
    QStringLiteral("two\nlines"),
    QStringLiteral("x"),
    QStringLiteral("  spaced  "),
    QStringLiteral("with <b>bold</b> inside"),
};

// A span removed as a removal may remove it: whole, or with its line (indentation and line end)
// when it stands alone there.
QList<xmlspans::Span> removable(const QByteArray &bytes, xmlspans::Span whole)
{
    const auto horizontal = [&](qsizetype i) { return bytes[i] == ' ' || bytes[i] == '\t'; };
    qsizetype begin = whole.begin;
    while (begin > 0 && horizontal(begin - 1))
        --begin;
    qsizetype end = whole.end;
    while (end < bytes.size() && horizontal(end))
        ++end;
    if (bytes.sliced(end).startsWith("\r\n"))
        end += 2;
    else if (bytes.sliced(end).startsWith('\n'))
        ++end;
    else if (end < bytes.size())
        return {whole};
    if (begin > 0 && bytes[begin - 1] != '\n')
        return {whole};
    return {whole, {begin, end}};
}

// Whether `after` is `before` less the removed element's bytes and its own comment's, and
// nothing else: each taken whole or with its line.
bool removesOnly(const QByteArray &before, const QByteArray &after, const QList<xmlspans::Span> &spans)
{
    QList<QList<xmlspans::Span>> choices;
    for (const auto &span : spans)
        choices.append(removable(before, span));
    const int combinations = 1 << choices.size();
    for (int pick = 0; pick < combinations; ++pick) {
        QByteArray expected;
        qsizetype at = 0;
        for (qsizetype i = 0; i < choices.size(); ++i) {
            const auto &choice = choices[i];
            const xmlspans::Span span = choice[(pick >> i) & 1 ? choice.size() - 1 : 0];
            expected += before.sliced(at, span.begin - at);
            at = span.end;
        }
        expected += before.sliced(at);
        if (expected == after)
            return true;
    }
    return false;
}

using Step = test::SessionStep;
using Kind = Step::Kind;

// Sessions of one row `a` and the row after it `b`.
QList<QList<Step>> patterns(qsizetype a)
{
    const qsizetype b = a + 1;
    return {
        {{Kind::empty, a}},
        {{Kind::edit, a}, {Kind::remove, a}},
        {{Kind::empty, a}, {Kind::remove, a}},
        {{Kind::remove, a}, {Kind::remove, b}},
        {{Kind::add, 0}, {Kind::remove, a}, {Kind::removeAdded, 0}},
        {{Kind::edit, a}, {Kind::add, 0}},
    };
}

// libFuzzer calls LLVMFuzzerInitialize, the seed replay of the tests does not: a fuzzing run
// spends its time on new inputs, the replay on every session of each seed.
bool fuzzing = false;

void checkSession(const QByteArray &bytes, const QList<Step> &steps, bool defaultFolder)
{
    QString why;
    fuzz::check(test::resourceSequenceTakenBack(bytes, steps, defaultFolder, &why),
                "a session's saves taken back last first give the bytes as read", why);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto file = resources::read(bytes);
    if (!file || file->root < 0 || !file->repeatedKeys.isEmpty())
        return 0;
    QList<FileLineValueHolder> lines;
    for (const auto &entry : file->entries) {
        FileLineValueHolder line = entry.line;
        line.extras.insert(ExtrasKey::commentAsRead, line.comment);
        lines.append(line);
    }
    const resources::Snapshot snapshot = resources::snapshotOf(bytes, *file);
    const resources::PatchOptions options{(size & 1) != 0};
    const auto unedited = resources::patch(bytes, snapshot, {}, lines, options);
    fuzz::check(unedited && !unedited->changed && unedited->bytes == bytes, "an unedited file keeps its bytes",
                unedited ? fuzz::firstDifference(bytes, unedited->bytes) : unedited.error());
    // A value added under a new key and taken back (its row removed, or its value emptied).
    {
        QString key = QStringLiteral("\u00a7added");
        while (std::any_of(lines.cbegin(), lines.cend(), [&](const FileLineValueHolder &l) { return l.key == key; }))
            key += u'_';
        FileLineValueHolder added{key, QStringLiteral("v"), {}, std::nullopt, std::nullopt, std::nullopt, {}};
        added.extras.insert(XMLExtrasKey::XMLStringNodeName, QStringLiteral("string"));
        added.extras.insert(ExtrasKey::XMLAttributes, QVariantMap());
        QList<FileLineValueHolder> with = lines;
        with.append(added);
        const auto written = resources::patch(bytes, snapshot, {}, with, options);
        fuzz::check(written.has_value(), "an added value is written", written ? QString() : written.error());
        const auto reread = resources::read(written->bytes);
        fuzz::check(reread && std::any_of(reread->entries.cbegin(), reread->entries.cend(),
                                          [&](const resources::Entry &e) { return e.line.key == key && e.line.value == u"v"; }),
                    "an added value reads back", QString::fromUtf8(written->bytes));
        const bool removeRow = (size & 2) != 0;
        if (removeRow)
            with.removeLast();
        else
            with.last().value.clear();
        const auto undone = resources::patch(written->bytes, written->snapshot, {}, with, options);
        fuzz::check(undone && undone->bytes == bytes,
                    removeRow ? "an added row removed gives the bytes as read" : "an added value emptied gives the bytes as read",
                    undone ? fuzz::firstDifference(bytes, undone->bytes) + u'\n' + QString::fromUtf8(written->bytes)
                           : undone.error());
    }
    if (lines.isEmpty())
        return 0;

    const qsizetype pick = qsizetype(size / 2) % lines.size();
    const resources::Entry &entry = file->entries[pick];
    const QList<Seen> before = seen(*file);
    QList<Seen> expected = before;
    QList<FileLineValueHolder> changed = lines;
    const bool removal = (size / 3) % 3 == 0;
    // The items after a removed array item take the keys of their new places.
    const bool item = removal && entry.kind == XMLStringNodeName::stringArray;
    // What a removal may take: the element with its own comment, or its array or plurals when
    // it was the only item there.
    QList<xmlspans::Span> spans;
    const bool onlyItem = entry.parentNode >= 0
        && std::count_if(file->entries.cbegin(), file->entries.cend(),
                         [&](const resources::Entry &e) { return e.parentNode == entry.parentNode; })
            == 1;
    if (onlyItem) {
        spans.append(file->document.nodes[entry.parentNode].whole);
    } else {
        if (entry.commentNode >= 0)
            spans.append(file->document.nodes[entry.commentNode].whole);
        spans.append(file->document.nodes[entry.node].whole);
    }
    QString value = kValues[(size / 5) % std::size(kValues)];
    if (entry.innerXML)
        value.replace(u'&', QStringLiteral("and"));
    if (removal) {
        changed.removeAt(pick);
        expected.removeAt(pick);
    } else {
        changed[pick].value = value;
        expected[pick].value = value;
    }
    const auto edited = resources::patch(bytes, snapshot, {}, changed, options);
    fuzz::check(edited.has_value(), "an edit is written", edited ? QString() : edited.error());
    const auto reread = resources::read(edited->bytes);
    fuzz::check(reread.has_value(), "an edited file reads",
                reread ? QString() : reread.error().description + u'\n' + QString::fromUtf8(edited->bytes));
    QList<Seen> after = seen(*reread);
    if (removal) {
        fuzz::check(removesOnly(bytes, edited->bytes, spans), "a removal changes only its element and its own comment",
                    QString::fromUtf8(edited->bytes));
        // The rows after it may read another comment that stood further up.
        for (qsizetype i = 0; i < after.size() && i < expected.size(); ++i)
            after[i].comment = expected[i].comment;
    }
    fuzz::check(item || after == expected,
                removal ? "a removal re-reads as that change alone" : "an edit re-reads as that change alone",
                QStringLiteral("expected\n") + describe(expected) + QStringLiteral("got\n") + describe(after)
                    + QStringLiteral("bytes\n") + QString::fromUtf8(edited->bytes));
    // Taken back: a removed row comes back last, as an undo appends it to the rows.
    QList<FileLineValueHolder> back = lines;
    if (removal)
        back.move(pick, back.size() - 1);
    const auto undone = resources::patch(edited->bytes, edited->snapshot, {}, back, options);
    fuzz::check(undone && undone->bytes == bytes,
                removal ? "a removal taken back gives the bytes as read" : "an edit taken back gives the bytes as read",
                undone ? fuzz::firstDifference(bytes, undone->bytes) : undone.error());

    if (fuzzing) {
        const QList<QList<Step>> all = patterns(pick);
        checkSession(bytes, all[qsizetype(size / 7) % all.size()], options.defaultFolder);
    } else {
        // Every pattern on every row of a seed of a few rows (on the row its size picks in a
        // larger one), in both folders.
        const bool small = lines.size() <= 12;
        for (const bool defaultFolder : {false, true}) {
            for (qsizetype a = small ? 0 : pick; a < (small ? lines.size() : pick + 1); ++a) {
                for (const QList<Step> &steps : patterns(a))
                    checkSession(bytes, steps, defaultFolder);
            }
        }
    }
    checkSession(bytes, test::drawnSession(bytes), options.defaultFolder);
    return 0;
}
