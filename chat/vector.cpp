#include "chat/vector.h"

#include <cmath>

namespace varnolt::chat::Vector {

namespace {

// The sum of the element-wise products, up to the shorter length, added in index order.
double productSum(const QList<double> &a, const QList<double> &b)
{
    double sum = 0;
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i)
        sum += a[i] * b[i];
    return sum;
}

} // namespace

double cosineSimilarity(const QList<double> &a, const QList<double> &b)
{
    return productSum(a, b) / (std::sqrt(productSum(b, b)) * std::sqrt(productSum(a, a)));
}

double cosineDistance(const QList<double> &a, const QList<double> &b)
{
    return 1.0 - cosineSimilarity(a, b);
}

} // namespace varnolt::chat::Vector
