#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace varnolt {

/// Places of a file's bytes and the bytes that replace them: what a save of a few values
/// changes in a large file, which it writes without making the whole file again.
struct ByteEdits {
    struct Place {
        qsizetype begin = 0, end = 0;
    };
    /// Ascending and apart; `pieces[k]` goes in place of `places[k]`.
    QList<Place> places;
    QList<QByteArray> pieces;

    bool isEmpty() const { return places.isEmpty(); }
    void append(Place place, QByteArray piece)
    {
        places.append(place);
        pieces.append(std::move(piece));
    }
    /// The bytes of `base` kept around the places and the pieces, in the order of the result.
    /// Views into `base` and into these edits.
    QList<QByteArrayView> spans(QByteArrayView base) const;
    /// `base` with the edits made, in a buffer of its own (bufferToFill()).
    QByteArray appliedTo(QByteArrayView base) const;
    /// The edits made in `bytes` itself, which nothing else may share (QByteArray::isDetached()):
    /// no second buffer of its size.
    void applyInPlace(QByteArray &bytes) const;
};

} // namespace varnolt
