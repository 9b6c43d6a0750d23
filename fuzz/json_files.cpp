// JSON language files, the whole road of an edit: read, written back unedited (the same bytes),
// one text edited or one member removed (the file re-reads as exactly that change), and the
// edit or removal taken back (the bytes as read), as is a row added under a new object. The
// input's size picks the member and the change. The checks are those every test run makes
// over mutated fixtures. Then sessions of several saves taken back last first give the bytes
// as read: each pattern of sessions on every row of a small file (the row the size picks in a
// larger one), a text row replaced by an object under its name, and one session drawn from the
// input's bytes.

#include "formats/json/jsonedit.h"
#include "formats/json/jsonflatten.h"
#include "formats/json_fuzz.h"
#include "fuzz/fuzzcheck.h"

using namespace varnolt;

namespace {

const QString kValues[] = {
    QStringLiteral("edited \u00e9 \U0001F600"),
    QStringLiteral("quote \" backslash \\ slash / tab \t"),
    QStringLiteral("two\nlines\r\n"),
    QStringLiteral(""),
    QStringLiteral("\u2028\u0001"),
};

using Step = test::SessionStep;
using Kind = Step::Kind;

// Sessions of one row `a` and the row after it `b`.
QList<QList<Step>> patterns(qsizetype a)
{
    const qsizetype b = a + 1;
    return {
        {{Kind::edit, a}, {Kind::remove, a}},
        {{Kind::empty, a}, {Kind::remove, a}},
        {{Kind::remove, a}, {Kind::remove, b}},
        {{Kind::add, 0}, {Kind::remove, a}, {Kind::removeAdded, 0}},
        {{Kind::remove, a}, {Kind::add, 0}, {Kind::remove, b}},
        {{Kind::edit, a}, {Kind::add, 0}},
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    auto read = readJSONLines(bytes);
    if (!read || !read->snapshot.repeatedKeys.isEmpty())
        return 0;
    const auto unedited = writeJSONLines(bytes, &read->snapshot, read->lines, read->snapshot.structure);
    fuzz::check(unedited && unedited->bytes == bytes, "an unedited file keeps its bytes",
                unedited ? fuzz::firstDifference(bytes, unedited->bytes) : unedited.error()->message());
    QString why;
    fuzz::check(test::jsonAdditionTakenBack(bytes, *read, (size & 1) != 0, &why),
                "a row added under a new object and taken back gives the bytes as read", why);
    if (read->lines.isEmpty())
        return 0;
    const qsizetype pick = qsizetype(size / 2) % read->lines.size();
    const bool removal = (size / 3) % 3 == 0;
    const std::optional<QString> value =
        removal ? std::nullopt : std::optional(kValues[(size / 5) % std::size(kValues)]);
    fuzz::check(test::jsonChangeTakenBack(bytes, *read, pick, value, &why),
                removal ? "a removal re-reads as that change alone and taken back gives the bytes as read"
                        : "an edit re-reads as that change alone and taken back gives the bytes as read",
                why);

    const qsizetype rows = read->lines.size();
    const bool small = rows <= 4;
    for (qsizetype a = small ? 0 : pick; a < (small ? rows : pick + 1); ++a) {
        for (const QList<Step> &steps : patterns(a))
            fuzz::check(test::jsonSequenceTakenBack(bytes, *read, steps, &why),
                        "a session's saves taken back last first give the bytes as read", why);
        fuzz::check(test::jsonTextTurnedObjectTakenBack(bytes, *read, a, &why),
                    "a text replaced by an object under its name and taken back gives the bytes as read", why);
    }
    fuzz::check(test::jsonSequenceTakenBack(bytes, *read, test::drawnSession(bytes), &why),
                "a session's saves taken back last first give the bytes as read", why);
    return 0;
}
