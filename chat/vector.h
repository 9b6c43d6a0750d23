#pragma once

#include <QList>

namespace varnolt::chat::Vector {

/// The cosine of the angle between two embedding vectors: the product runs over the shorter
/// length, each norm over its list's full length. An empty or all-zero list gives NaN.
double cosineSimilarity(const QList<double> &a, const QList<double> &b);
/// One minus the cosine similarity of the same lists.
double cosineDistance(const QList<double> &a, const QList<double> &b);

} // namespace varnolt::chat::Vector
