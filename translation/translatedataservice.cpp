#include "translation/translatedataservice.h"

#include <QTextBoundaryFinder>

namespace varnolt::TranslateDataService {

namespace {

void split(const QList<TranslateContent> &contents, const QList<qint64> &prefix, qsizetype from, qsizetype to,
           int limit, QList<QList<TranslateContent>> &out)
{
    const qint64 size = prefix[to] - prefix[from];
    if (size <= limit || to - from < 2) {
        out.append(contents.mid(from, to - from));
        return;
    }
    const qsizetype mid = from + (to - from) / 2;
    split(contents, prefix, from, mid, limit, out);
    split(contents, prefix, mid, to, limit, out);
}

} // namespace

int characterCount(const QString &text)
{
    // Plain ASCII has one character per code unit; only other text needs the boundary rules.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80 || c == u'\r') {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int length(const QList<TranslateContent> &contents)
{
    QString joined;
    for (const TranslateContent &content : contents)
        joined += content.content;
    return characterCount(joined);
}

QList<QList<TranslateContent>> batches(const QList<TranslateContent> &contents, int limit)
{
    // Counted per content once, so each halving step only adds (a content that starts with a
    // combining mark counts it apart from the text before it).
    QList<qint64> prefix(contents.size() + 1, 0);
    for (qsizetype i = 0; i < contents.size(); ++i)
        prefix[i + 1] = prefix[i] + characterCount(contents[i].content);
    QList<QList<TranslateContent>> out;
    split(contents, prefix, 0, contents.size(), limit, out);
    return out;
}

bool keepsValuesEscaped(FileType type)
{
    return type != FileType::xcstrings && type != FileType::json;
}

} // namespace varnolt::TranslateDataService
