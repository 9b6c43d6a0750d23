// Edits of a file's bytes made in a buffer of their own and in the file's own buffer: the
// spans moved in place must land exactly where a fresh copy puts them.

#include "formats/byteedits.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace varnolt;

namespace {

// The edits made the plain way, piece after piece.
QByteArray reference(const QByteArray &base, const ByteEdits &edits)
{
    QByteArray out;
    qsizetype at = 0;
    for (qsizetype k = 0; k < edits.places.size(); ++k) {
        out += base.mid(at, edits.places[k].begin - at);
        out += edits.pieces[k];
        at = edits.places[k].end;
    }
    return out + base.mid(at);
}

// `base` in a buffer with no room past its bytes, as a file read whole holds it.
QByteArray tight(const QByteArray &base)
{
    QByteArray bytes(base.constData(), base.size());
    bytes.squeeze();
    return bytes;
}

void expectSame(const QByteArray &base, const ByteEdits &edits)
{
    const QByteArray expected = reference(base, edits);
    EXPECT_EQ(edits.appliedTo(base), expected);
    QByteArray joined;
    for (const QByteArrayView span : edits.spans(base))
        joined += span;
    EXPECT_EQ(joined, expected);
    QByteArray own = tight(base);
    edits.applyInPlace(own);
    EXPECT_EQ(own, expected);
}

} // namespace

TEST(ByteEdits, InPlaceGivesTheBytesACopyGives)
{
    const QByteArray base = "\"a\" = \"one\";\n\"b\" = \"two\";\n\"c\" = \"three\";\n";
    struct Case {
        const char *name;
        QList<ByteEdits::Place> places;
        QList<QByteArray> pieces;
    };
    const Case cases[] = {
        {"longer value", {{7, 10}}, {"eleven"}},
        {"shorter value", {{7, 10}}, {"1"}},
        {"same length", {{7, 10}}, {"uno"}},
        {"at the start", {{0, 3}}, {"\"aa\""}},
        {"at the end", {{base.size() - 1, base.size()}}, {";\n\n"}},
        {"a place emptied", {{20, 23}}, {""}},
        {"a piece put between bytes", {{13, 13}}, {"\"new\" = \"x\";\n"}},
        {"longer, shorter, longer", {{7, 10}, {20, 23}, {33, 38}}, {"eleven", "2", "thirty-three"}},
        {"shorter, longer, shorter", {{7, 10}, {20, 23}, {33, 38}}, {"", "twenty-two", "3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ByteEdits edits;
        for (qsizetype k = 0; k < c.places.size(); ++k)
            edits.append(c.places[k], c.pieces[k]);
        expectSame(base, edits);
    }
}

TEST(ByteEdits, InPlaceMatchesACopyForAnyEdits)
{
    QRandomGenerator random(61);
    for (int round = 0; round < 2000; ++round) {
        QByteArray base(random.bounded(0, 200), Qt::Uninitialized);
        for (char &c : base)
            c = char('a' + random.bounded(26));
        ByteEdits edits;
        qsizetype at = 0;
        while (at <= base.size() && random.bounded(5) != 0) {
            const qsizetype begin = at + random.bounded(int(base.size() - at) + 1);
            const qsizetype end = begin + random.bounded(int(std::min<qsizetype>(base.size() - begin, 12)) + 1);
            edits.append({begin, end}, QByteArray(random.bounded(0, 24), char('A' + round % 26)));
            // The next place starts at this one's end or after it.
            at = end + random.bounded(2);
        }
        SCOPED_TRACE(round);
        expectSame(base, edits);
        if (HasFailure())
            return;
    }
}
