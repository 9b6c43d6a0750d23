// JSON language files, the whole road of an edit: read, written back unedited (the same bytes),
// one text edited or one member removed (the file re-reads as exactly that change), and the
// edit or removal taken back (the bytes as read). The input's size picks the member and the
// change.

#include "core/extraskeys.h"
#include "formats/json/jsonedit.h"
#include "formats/json/jsonflatten.h"
#include "fuzz/fuzzcheck.h"

using namespace varnolt;

namespace {

using Seen = std::pair<QString, QString>;

// Keys and values; values only once an array element went, since the elements after it take
// the keys of their new places.
QList<Seen> seen(const QList<FileLineValueHolder> &lines, bool valuesOnly = false)
{
    QList<Seen> out;
    for (const auto &line : lines)
        out.append({valuesOnly ? QString() : line.key, line.value});
    return out;
}

QString describe(const QList<Seen> &lines)
{
    QString out;
    for (const auto &[key, value] : lines)
        out += key + u'=' + value + u'\n';
    return out;
}

// A write planned over the members its lines name gives what the plan over the whole file gives.
void checkSameAsWhole(const Result<JSONWriteResult> &written, QByteArrayView bytes, const JSONReadSnapshot &snapshot,
                      const QList<FileLineValueHolder> &lines)
{
    const auto whole = writeJSONLines(bytes, &snapshot, lines, snapshot.structure, true);
    fuzz::check(written.has_value() == whole.has_value(), "a write along its lines fails as the whole plan does",
                written ? whole.error()->message() : written.error()->message());
    if (written)
        fuzz::check(written->bytes == whole->bytes && written->moved == whole->moved,
                    "a write along its lines gives the whole plan's bytes",
                    fuzz::firstDifference(whole->bytes, written->bytes));
}

const QString kValues[] = {
    QStringLiteral("edited \u00e9 \U0001F600"),
    QStringLiteral("quote \" backslash \\ slash / tab \t"),
    QStringLiteral("two\nlines\r\n"),
    QStringLiteral(""),
    QStringLiteral("\u2028\u0001"),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    auto read = readJSONLines(bytes);
    if (!read || !read->snapshot.repeatedKeys.isEmpty())
        return 0;
    const JSONReadSnapshot &snapshot = read->snapshot;
    const QList<FileLineValueHolder> &lines = read->lines;
    const auto unedited = writeJSONLines(bytes, &snapshot, lines, snapshot.structure);
    fuzz::check(unedited && unedited->bytes == bytes, "an unedited file keeps its bytes",
                unedited ? fuzz::firstDifference(bytes, unedited->bytes) : unedited.error()->message());
    if (lines.isEmpty())
        return 0;

    const qsizetype pick = qsizetype(size / 2) % lines.size();
    const FileLineValueHolder &line = lines[pick];
    if (line.extras.value(ExtrasKey::JSONStringNodeName).toString() != u"string")
        return 0;
    const QStringList path = line.extras.value(ExtrasKey::JSONPath).toStringList();
    const QString parent = line.key.left(std::max<qsizetype>(0, line.key.size() - path.last().size() - 1));
    const bool removal = (size / 3) % 3 == 0;
    const bool element = removal && snapshot.structure.keysArray.contains(parent);
    QList<FileLineValueHolder> changed = lines;
    QList<Seen> expected = seen(lines, element);
    if (removal) {
        changed.removeAt(pick);
        expected.removeAt(pick);
    } else {
        const QString value = kValues[(size / 5) % std::size(kValues)];
        changed[pick].value = value;
        expected[pick].second = value;
    }
    const auto edited = writeJSONLines(bytes, &snapshot, changed, snapshot.structure);
    fuzz::check(edited.has_value(), "an edit is written", edited ? QString() : edited.error()->message());
    checkSameAsWhole(edited, bytes, snapshot, changed);
    const auto reread = readJSONLines(edited->bytes);
    fuzz::check(reread.has_value(), "an edited file reads", QString::fromUtf8(edited->bytes));
    const QList<Seen> after = seen(reread->lines, element);
    fuzz::check(after == expected, removal ? "a removal re-reads as that change alone" : "an edit re-reads as that change alone",
                QStringLiteral("expected\n") + describe(expected) + QStringLiteral("got\n") + describe(after)
                    + QStringLiteral("bytes\n") + QString::fromUtf8(edited->bytes));
    JSONReadSnapshot next = snapshot;
    next.shown = edited->shown;
    next.moved = edited->moved;
    // Taken back: a removed row comes back last, as an undo appends it to the rows.
    QList<FileLineValueHolder> back = lines;
    if (removal)
        back.move(pick, back.size() - 1);
    const auto undone = writeJSONLines(edited->bytes, &next, back, snapshot.structure);
    checkSameAsWhole(undone, edited->bytes, next, back);
    fuzz::check(undone && undone->bytes == bytes,
                removal ? "a removal taken back gives the bytes as read" : "an edit taken back gives the bytes as read",
                undone ? fuzz::firstDifference(bytes, undone->bytes) : undone.error()->message());
    return 0;
}
