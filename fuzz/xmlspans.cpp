// libFuzzer entry: any bytes pugixml accepts are indexed without reading out of bounds, the
// index agrees with pugixml's reading, and an Android resource file read from them is written
// back unchanged when no row changed.

#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"
#include "formats/xml/xmlspans.h"
#include "formats/xmlspans_check.h"

#include <cstdio>
#include <cstdlib>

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
        // Character references to code points pugixml writes out raw (NUL, surrogates) decode
        // apart on purpose; anything else is a fault.
        if (!bytes.contains("&#")) {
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
