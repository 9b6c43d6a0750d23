// Storyboards and xibs: the strings of any bytes the writer's parser accepts are extracted
// without fault; written back unedited the file keeps its bytes; one edited row reads back as
// exactly that change, and taken back gives the bytes as read, also while another edit stays. Bytes the writer's parser
// refuses are refused by the reader too.

#include "formats/xcode/interfacefile.h"
#include "formats/xcode/stringsfile.h"
#include "fuzz/fuzzcheck.h"
#include "platform/ibtool/ibtool.h"

#include <algorithm>

using namespace varnolt;

namespace {

QList<strings::Line> linesOf(const QByteArray &stringsText)
{
    auto content = strings::load(stringsText);
    fuzz::check(content.has_value(), "the extracted strings read", content ? QString() : content.error().message());
    return strings::lines(*content, {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // The lenient extractor, used for files the writer refuses, takes anything without fault.
    (void)ibtool::extractStrings(bytes);
    const auto extracted = interfacefile::extractStrings(bytes);
    if (!extracted) {
        fuzz::check(!interfacefile::apply(bytes, {}).has_value(), "what the reader refuses the writer refuses");
        return 0;
    }
    const QList<strings::Line> lines = linesOf(*extracted);
    QList<FileLineValueHolder> rows;
    for (const auto &line : lines) {
        FileLineValueHolder row;
        row.key = line.key;
        row.value = line.value;
        rows.append(row);
    }
    const auto unedited = interfacefile::apply(bytes, rows);
    fuzz::check(unedited.has_value(), "a file the reader takes is written", unedited ? QString() : unedited.error());
    fuzz::check(unedited->bytes == bytes, "an unedited file keeps its bytes", fuzz::firstDifference(bytes, unedited->bytes));
    if (rows.isEmpty())
        return 0;

    // Each key is one row: the first, a middle and the last row, edited one at a time.
    QList<qsizetype> picked{0, rows.size() / 2, rows.size() - 1};
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    for (const qsizetype at : picked) {
        FileLineValueHolder edit = rows[at];
        edit.value = QStringLiteral("Edited \\\"q\\\" & <\u00e9>\\n\U0001F600");
        const auto edited = interfacefile::apply(bytes, {edit});
        fuzz::check(edited.has_value(), "an edit is written", edited ? QString() : edited.error());
        fuzz::check(edited->missing.isEmpty(), "the writer finds every key the reader gives", edit.key);
        const auto back = interfacefile::apply(edited->bytes, {rows[at]}, bytes);
        fuzz::check(back && back->bytes == bytes, "an edit taken back gives the bytes as read",
                    back ? fuzz::firstDifference(bytes, back->bytes) : back.error());
        const auto after = interfacefile::extractStrings(edited->bytes);
        fuzz::check(after.has_value(), "an edited file parses", after ? QString() : after.error());
        const QList<strings::Line> now = linesOf(*after);
        fuzz::check(now.size() == lines.size(), "an edit keeps every row");
        for (qsizetype k = 0; k < now.size(); ++k) {
            fuzz::check(now[k].key == lines[k].key, "an edit keeps every key", now[k].key);
            const bool same = lines[k].key == edit.key;
            fuzz::check(now[k].value == (same ? edit.value : lines[k].value), "an edit changes only its own value",
                        now[k].key + u'=' + now[k].value);
        }
    }
    // One of two edits taken back: as if only the other had been made.
    if (rows.size() >= 2) {
        FileLineValueHolder first = rows.front(), last = rows.back();
        first.value = QStringLiteral("first");
        last.value = QStringLiteral("last &");
        const auto both = interfacefile::apply(bytes, {first, last});
        const auto only = interfacefile::apply(bytes, {last});
        if (both && only) {
            const auto back = interfacefile::apply(both->bytes, {rows.front()}, bytes);
            fuzz::check(back && back->bytes == only->bytes, "an edit taken back while another stays is as read",
                        back ? fuzz::firstDifference(only->bytes, back->bytes) : back.error());
        }
    }
    return 0;
}
