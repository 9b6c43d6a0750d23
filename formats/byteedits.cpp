#include "formats/byteedits.h"

#include "platform/runtime/memory.h"

#include <cstring>

namespace varnolt {

QList<QByteArrayView> ByteEdits::spans(QByteArrayView base) const
{
    QList<QByteArrayView> out;
    out.reserve(2 * places.size() + 1);
    qsizetype at = 0;
    for (qsizetype k = 0; k < places.size(); ++k) {
        out.append(base.sliced(at, places[k].begin - at));
        out.append(pieces[k]);
        at = places[k].end;
    }
    out.append(base.sliced(at));
    return out;
}

QByteArray ByteEdits::appliedTo(QByteArrayView base) const
{
    qsizetype size = base.size();
    for (qsizetype k = 0; k < places.size(); ++k)
        size += pieces[k].size() - (places[k].end - places[k].begin);
    // A little room over: the next save of a value a little longer grows it where it is.
    QByteArray out = bufferToFill(size + 64);
    for (const QByteArrayView span : spans(base))
        out.append(span);
    return out;
}

void ByteEdits::applyInPlace(QByteArray &bytes) const
{
    if (isEmpty())
        return;
    // Each kept span moves by what the pieces before it add or take. Those that move toward
    // the start are moved first, from the start, then those that move toward the end, from
    // the end: none is written over before it moved. The pieces go in last, between them.
    struct Move {
        qsizetype from, to, size;
    };
    QList<Move> moves;
    moves.reserve(places.size() + 1);
    QList<qsizetype> pieceAt;
    pieceAt.reserve(places.size());
    qsizetype shift = 0, at = 0;
    for (qsizetype k = 0; k < places.size(); ++k) {
        moves.append({at, at + shift, places[k].begin - at});
        pieceAt.append(places[k].begin + shift);
        shift += pieces[k].size() - (places[k].end - places[k].begin);
        at = places[k].end;
    }
    moves.append({at, at + shift, bytes.size() - at});
    const qsizetype size = bytes.size() + shift;
    if (shift > 0)
        bytes.resize(size);
    char *data = bytes.data();
    for (const Move &move : std::as_const(moves)) {
        if (move.to < move.from)
            std::memmove(data + move.to, data + move.from, size_t(move.size));
    }
    for (auto move = moves.crbegin(); move != moves.crend(); ++move) {
        if (move->to > move->from)
            std::memmove(data + move->to, data + move->from, size_t(move->size));
    }
    for (qsizetype k = 0; k < places.size(); ++k)
        std::memcpy(data + pieceAt[k], pieces[k].constData(), size_t(pieces[k].size()));
    if (shift < 0)
        bytes.truncate(size);
}

} // namespace varnolt
