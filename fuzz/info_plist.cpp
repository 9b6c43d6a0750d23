// Localized property lists (XML and binary): written back unedited they keep their bytes; one
// edited value, one removed row or one added row reads back as exactly that change, or the
// write is refused with a message; the edit or removal taken back gives the bytes as read, also
// while another row stays changed (as if only that row had changed).

#include "formats/xcode/binaryplist.h"
#include "formats/xcode/infoplist.h"
#include "fuzz/fuzzcheck.h"

#include <QStringList>

using namespace varnolt;

namespace {

QStringList shown(const QList<FileLineValueHolder> &lines)
{
    QStringList out;
    for (const auto &line : lines)
        out.append(line.key + u'=' + line.value);
    return out;
}

std::expected<QByteArray, QString> applied(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                           const QStringList &removed, const QByteArray &asRead = {})
{
    return binaryplist::isBinary(bytes) ? infoplist::applyBinary(bytes, rows, removed, asRead)
                                        : infoplist::applyXml(bytes, rows, removed, asRead);
}

// The change taken back over `written`, with the bytes as read known: the file as read.
void expectTakenBack(const std::expected<QByteArray, QString> &written, const QByteArray &asRead,
                     const FileLineValueHolder &line, const char *what)
{
    if (!written)
        return;
    const auto back = applied(*written, {line}, {}, asRead);
    fuzz::check(back && *back == asRead, what, back ? fuzz::firstDifference(asRead, *back) : back.error());
}

// `bytes` after the change, read again, must show `expected`.
void expectReread(const std::expected<QByteArray, QString> &written, const QStringList &expected, const char *what)
{
    if (!written)
        return; // refused, with its message
    const auto reread = infoplist::read(*written);
    fuzz::check(reread.has_value(), what, reread ? QString() : reread.error());
    fuzz::check(shown(reread->lines) == expected, what,
                shown(reread->lines).join(u'|') + QStringLiteral(" expected ") + expected.join(u'|'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto content = infoplist::read(bytes);
    if (!content)
        return 0;
    const QList<FileLineValueHolder> &lines = content->lines;
    const QStringList before = shown(lines);

    // Unedited: the writer changes nothing (an XML file is edited in place, row by row).
    if (!binaryplist::isBinary(bytes)) {
        const auto unedited = infoplist::applyXml(bytes, lines, {});
        if (content->writeRefusal.isEmpty())
            fuzz::check(unedited.has_value() && *unedited == bytes, "an unedited file keeps its bytes",
                        unedited ? fuzz::firstDifference(bytes, *unedited) : unedited.error());
    }
    if (!content->writeRefusal.isEmpty()) {
        // A refused file is never written, whatever the edit.
        if (!lines.isEmpty()) {
            auto edit = lines.front();
            edit.value += QStringLiteral("x");
            fuzz::check(!applied(bytes, {edit}, {}).has_value(), "a refused file is not written");
        }
        return 0;
    }

    FileLineValueHolder added;
    added.key = QStringLiteral("fuzz.added \u00e9");
    added.value = QStringLiteral("new <&> \U0001F600");
    if (!lines.isEmpty()) {
        auto edit = lines.front();
        edit.value = QStringLiteral("edited & <\u00e9> \"q\"");
        QStringList expected = before;
        expected.front() = edit.key + u'=' + edit.value;
        const auto editedBytes = applied(bytes, {edit}, {}, bytes);
        expectReread(editedBytes, expected, "an edit changes only its own value");
        expectTakenBack(editedBytes, bytes, lines.front(), "an edit taken back gives the bytes as read");

        expected = before;
        expected.removeFirst();
        const auto removedBytes = applied(bytes, {}, {lines.front().key}, bytes);
        expectReread(removedBytes, expected, "a removal removes only its row");
        expectTakenBack(removedBytes, bytes, lines.front(), "a removal taken back gives the bytes as read");
    }
    if (lines.size() >= 2) {
        // One entry taken back while another stays changed: as if only the other had changed.
        auto edit = lines.front();
        edit.value = QStringLiteral("edited");
        const QString other = lines.back().key;
        auto otherEdit = lines.back();
        otherEdit.value = QStringLiteral("other \u00e9");
        if (const auto both = applied(bytes, {edit}, {other}, bytes)) {
            const auto back = applied(*both, {lines.front()}, {}, bytes);
            const auto only = applied(bytes, {}, {other}, bytes);
            if (back && only)
                fuzz::check(*back == *only, "an edit taken back while another row stays removed is as read",
                            fuzz::firstDifference(*only, *back));
            const auto putBack = applied(*both, {lines.back()}, {}, bytes);
            const auto onlyEdit = applied(bytes, {edit}, {}, bytes);
            if (putBack && onlyEdit)
                fuzz::check(*putBack == *onlyEdit, "a row put back while another stays edited is as read",
                            fuzz::firstDifference(*onlyEdit, *putBack));
        }
        if (const auto both = applied(bytes, {edit, otherEdit}, {}, bytes)) {
            const auto back = applied(*both, {lines.front()}, {}, bytes);
            const auto only = applied(bytes, {otherEdit}, {}, bytes);
            if (back && only)
                fuzz::check(*back == *only, "an edit taken back while another stays is as read",
                            fuzz::firstDifference(*only, *back));
        }
    }
    bool keyTaken = false;
    for (const auto &line : lines)
        keyTaken = keyTaken || line.key == added.key;
    if (!keyTaken)
        expectReread(applied(bytes, {added}, {}), before + QStringList{added.key + u'=' + added.value},
                     "an added row is added at the end");
    return 0;
}
