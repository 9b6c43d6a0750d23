// libFuzzer entry: any bytes pugixml accepts are indexed without reading out of bounds, the
// index agrees with pugixml's reading, and an Android resource file read from them is written
// back unchanged when no row changed.

#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"
#include "formats/xml/xmlspans.h"
#include "formats/xmlspans_check.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// A character reference to a code point XML has no character for (NUL, a surrogate, one past
// U+10FFFF): pugixml writes it out as bytes no text holds, the index keeps it as written, so
// the two decode apart on purpose.
bool holdsInvalidReference(QByteArrayView bytes)
{
    for (qsizetype at = bytes.indexOf("&#"); at >= 0; at = bytes.indexOf("&#", at + 2)) {
        qsizetype i = at + 2;
        const bool hex = i < bytes.size() && bytes[i] == 'x';
        if (hex)
            ++i;
        const qsizetype digits = i;
        char32_t code = 0;
        bool past = false;
        for (; i < bytes.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            int digit = -1;
            if (std::isdigit(c))
                digit = c - '0';
            else if (hex && std::isxdigit(c))
                digit = (c | 0x20) - 'a' + 10;
            if (digit < 0)
                break;
            code = code * (hex ? 16 : 10) + char32_t(digit);
            if (code > 0x10FFFF) {
                past = true;
                code = 0x110000;
            }
        }
        if (i == digits || i >= bytes.size() || bytes[i] != ';')
            continue;
        if (past || code == 0 || (code >= 0xD800 && code <= 0xDFFF))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace varnolt;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto document = xmlspans::index(bytes);
    if (!document)
        return 0;
    for (const auto &node : document->nodes) {
        if (node.whole.begin < 0 || node.whole.end > bytes.size() || node.whole.begin > node.whole.end
            || node.inner.begin < node.whole.begin || node.inner.end > node.whole.end)
            std::abort();
    }
    if (const auto mismatch = test::mismatchWithPugixml(bytes, *document)) {
        if (!holdsInvalidReference(bytes)) {
            std::fprintf(stderr, "%s\n", qPrintable(*mismatch));
            std::abort();
        }
    }
    const auto file = resources::read(bytes);
    if (!file || file->root < 0 || !file->repeatedKeys.isEmpty())
        return 0;
    QList<FileLineValueHolder> lines;
    for (const auto &entry : file->entries)
        lines.append(entry.line);
    resources::KnownComments known;
    resources::addKnownComments(*file, known);
    const auto patched = resources::patch(bytes, resources::snapshotOf(bytes, *file), known, lines, {});
    if (!patched || patched->changed)
        std::abort();
    return 0;
}
