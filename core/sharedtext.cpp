#include "core/sharedtext.h"

#include <algorithm>
#include <cstring>

namespace varnolt {

namespace {
// Large enough that a buffer's header and the room left at its end are small beside it.
constexpr qsizetype kDefaultBuffer = 16 * 1024;
} // namespace

char16_t *SharedTextBuffer::room(qsizetype size)
{
    if (m_end - m_free < size + 1) {
        // The first buffer is the size expected; one outgrown gets another of a quarter of it.
        const qsizetype capacity = std::max(size + 1, m_buffer.isNull() && m_expected > 0
                                                           ? m_expected
                                                           : std::max(kDefaultBuffer, m_expected / 4));
        m_buffer = QString(capacity, Qt::Uninitialized);
        m_free = m_buffer.data_ptr().data();
        m_end = m_free + capacity;
    }
    return m_free;
}

QString SharedTextBuffer::make(char16_t *at, qsizetype size)
{
    Q_ASSERT(at >= m_free && at + size < m_end);
    if (size == 0)
        return QString();
    at[size] = u'\0';
    m_free = at + size + 1;
    QString::DataPointer &whole = m_buffer.data_ptr();
    whole.d_ptr()->ref();
    return QString(QString::DataPointer(whole.d_ptr(), at, size));
}

QString SharedTextBuffer::copy(QStringView text)
{
    if (text.isEmpty())
        return QString();
    char16_t *at = room(text.size());
    std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return make(at, text.size());
}

} // namespace varnolt
