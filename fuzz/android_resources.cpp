// Android string resource files, the whole road of an edit: read, written back unedited (the same
// bytes), one value edited or one row removed (the file re-reads as exactly that change), and the
// edit or removal taken back (the bytes as read). The input's size picks the row and the change.

#include "core/extraskeys.h"
#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"
#include "fuzz/fuzzcheck.h"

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

// A comment that headed no row (another one followed it) heads the next row once the removed
// row took its own comment along: the bytes lost only that row's lines, and the reader gives
// a row the last comment before it. Only one row, without a comment before, may read so.
bool headedByAnEarlierComment(const QList<Seen> &after, const QList<Seen> &expected, const QByteArray &bytes)
{
    if (after.size() != expected.size())
        return false;
    // Comments are read with XML's line ends.
    const QString text = QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    int differing = 0;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i] == expected[i])
            continue;
        Seen same = after[i];
        same.comment = expected[i].comment;
        if (++differing > 1 || same != expected[i] || !expected[i].comment.isEmpty()
            || !text.contains(QStringLiteral("<!--") + after[i].comment + QStringLiteral("-->")))
            return false;
    }
    return true;
}

} // namespace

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
    const QList<Seen> after = seen(*reread);
    fuzz::check(item || after == expected || (removal && headedByAnEarlierComment(after, expected, bytes)),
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
    return 0;
}
