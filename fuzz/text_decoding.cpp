// Text decoding: a text that claims to be exact re-encodes to the input byte for byte, and an
// edit of the decoded text reads back as exactly that edit.

#include "fuzz/fuzzcheck.h"
#include "platform/fs/files.h"

using namespace varnolt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto decoded = fs::decodeText(bytes);
    if (!decoded)
        return 0;
    if (decoded->isExact()) {
        const QByteArray again = fs::encodeText(decoded->text, decoded->encoding, decoded->byteOrderMark);
        fuzz::check(again == bytes, "an exact decoding re-encodes to the input", fuzz::firstDifference(bytes, again));
    }
    const QString edited = decoded->text + QStringLiteral("\"é\" = \"\u2603\";\n");
    const auto reread = fs::decodeText(fs::encodeText(edited, decoded->encoding, decoded->byteOrderMark));
    fuzz::check(reread.has_value(), "an edited text decodes");
    if (decoded->isExact())
        fuzz::check(reread->text == edited && reread->encoding == decoded->encoding,
                    "an edited text reads back as the edit");
    return 0;
}
