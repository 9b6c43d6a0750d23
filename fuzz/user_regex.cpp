// User regular expressions in search: the first line is the pattern, the rest the text. Under
// the search's own bounds a match ends (found, not found or given up) and its ranges lie inside
// the text, in order.

#include "editor/localizesearcher.h"
#include "fuzz/fuzzcheck.h"

using namespace varnolt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(fuzz::bytesOf(data, size));
    const qsizetype newline = input.indexOf(u'\n');
    const QString pattern = newline < 0 ? input : input.left(newline);
    const QString text = newline < 0 ? QString() : input.mid(newline + 1);
    auto regex = LocalizeSearcher::userRegex(pattern, Regex::none);
    if (!regex)
        return 0;
    Regex::Matcher matcher(*regex);
    const auto found = LocalizeSearcher::ranges(matcher, text);
    if (!found)
        return 0; // over the bounds: the search reports its failure
    qsizetype end = 0;
    for (const TextRange &range : *found) {
        fuzz::check(range.location >= end, "ranges come in order, without overlap");
        fuzz::check(range.location >= 0 && range.length >= 0 && range.end() <= text.size(), "ranges lie inside the text");
        end = range.end();
    }
    return 0;
}
