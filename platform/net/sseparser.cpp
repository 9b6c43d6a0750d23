#include "platform/net/sseparser.h"

#include <algorithm>
#include <cstring>

namespace varnolt::net {

namespace {

constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char *p, qsizetype size)
{
    const unsigned char *end = p + size;
    while (p < end) {
        // Runs of ASCII are the common case; test eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

template <std::size_t N>
bool fieldIs(const char *begin, qsizetype size, const char (&name)[N])
{
    return size == qsizetype(N - 1) && std::memcmp(begin, name, N - 1) == 0;
}

} // namespace

SseParser::SseParser(EventHandler onEvent, ErrorHandler onError)
    : m_onEvent(std::move(onEvent)), m_onError(std::move(onError))
{
}

void SseParser::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_atStreamStart) {
        // The byte order mark may itself arrive cut across reads: hold a prefix of it back.
        const QByteArray start = m_buffer + bytes.first(std::min<qsizetype>(bytes.size(), 3 - m_buffer.size())).toByteArray();
        const qsizetype have = start.size();
        if (std::memcmp(start.constData(), byteOrderMark, size_t(have)) == 0 && have < 3) {
            m_buffer = start;
            return;
        }
        m_atStreamStart = false;
        if (have == 3 && std::memcmp(start.constData(), byteOrderMark, 3) == 0) {
            bytes = bytes.sliced(3 - (m_buffer.size()));
            m_buffer.clear();
            if (bytes.isEmpty())
                return;
        }
        // A held-back prefix that was not a byte order mark is text; it goes in front.
    }
    if (m_buffer.isEmpty()) {
        // Nothing pending: take the lines straight from the read and keep only its unfinished
        // last line.
        const qsizetype rest = keepUnfinished(bytes.size(), takeLines(bytes.data(), bytes.size(), 0, 0));
        if (rest < bytes.size())
            m_buffer.append(bytes.sliced(rest));
        m_lineStart = 0;
        m_scanned = m_buffer.size();
        return;
    }
    m_buffer.append(bytes);
    scan();
}

void SseParser::scan()
{
    const qsizetype size = m_buffer.size();
    m_lineStart = keepUnfinished(size, takeLines(m_buffer.constData(), size, m_lineStart, m_scanned));
    m_scanned = size;
    // Drop consumed bytes once they are at least half the buffer, so each byte is moved a
    // bounded number of times however the reads are cut.
    if (m_lineStart == size) {
        m_buffer.clear();
        m_lineStart = m_scanned = 0;
    } else if (m_lineStart > 0 && m_lineStart >= size / 2) {
        m_buffer.remove(0, m_lineStart);
        m_scanned -= m_lineStart;
        m_lineStart = 0;
    }
}

qsizetype SseParser::takeLines(const char *data, qsizetype size, qsizetype lineStart, qsizetype from)
{
    if (m_skipLineFeed && lineStart < size) {
        if (data[lineStart] == '\n')
            from = std::max(from, ++lineStart);
        m_skipLineFeed = false;
    }
    qsizetype i = from;
    while (i < size) {
        const char c = data[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        if (m_discarding) {
            m_discarding = false;
        } else if (i - lineStart > maxLineLength) {
            ++m_lineNumber;
            if (m_onError)
                m_onError({SseError::Kind::lineTooLong, m_lineNumber});
        } else {
            takeLine(data + lineStart, i - lineStart);
        }
        ++i;
        if (c == '\r') {
            if (i < size) {
                if (data[i] == '\n')
                    ++i;
            } else {
                m_skipLineFeed = true;
            }
        }
        lineStart = i;
    }
    return lineStart;
}

qsizetype SseParser::keepUnfinished(qsizetype size, qsizetype lineStart)
{
    if (!m_discarding && size - lineStart > maxLineLength) {
        ++m_lineNumber;
        if (m_onError)
            m_onError({SseError::Kind::lineTooLong, m_lineNumber});
        m_discarding = true;
    }
    // The rest of a line that is too long is dropped as it comes.
    return m_discarding ? size : lineStart;
}

void SseParser::takeLine(const char *begin, qsizetype size)
{
    ++m_lineNumber;
    if (size == 0) {
        dispatch();
        return;
    }
    if (!isValidUtf8(reinterpret_cast<const unsigned char *>(begin), size)) {
        if (m_onError)
            m_onError({SseError::Kind::invalidUtf8, m_lineNumber});
        return;
    }
    if (begin[0] == ':')
        return;
    const char *colon = static_cast<const char *>(std::memchr(begin, ':', size_t(size)));
    const qsizetype fieldSize = colon ? colon - begin : size;
    const char *value = colon ? colon + 1 : begin + size;
    const char *end = begin + size;
    if (value < end && *value == ' ')
        ++value;
    if (fieldIs(begin, fieldSize, "data")) {
        if (m_hasData) {
            m_data.append(QLatin1Char('\n'));
            m_data.append(QString::fromUtf8(value, end - value));
        } else {
            m_data = QString::fromUtf8(value, end - value);
            m_hasData = true;
        }
    } else if (fieldIs(begin, fieldSize, "event")) {
        m_eventName = QString::fromUtf8(value, end - value);
    }
    // "id", "retry" and unknown fields carry nothing we use.
}

void SseParser::dispatch()
{
    if (m_hasData && m_onEvent)
        m_onEvent({std::exchange(m_eventName, {}), std::exchange(m_data, {})});
    m_eventName.clear();
    m_data.clear();
    m_hasData = false;
}

void SseParser::finish()
{
    if (m_atStreamStart && !m_buffer.isEmpty())
        m_atStreamStart = false; // a lone prefix of a byte order mark is text after all
    if (m_skipLineFeed && m_lineStart < m_buffer.size() && m_buffer[m_lineStart] == '\n')
        ++m_lineStart;
    if (!m_discarding && m_lineStart < m_buffer.size())
        takeLine(m_buffer.constData() + m_lineStart, m_buffer.size() - m_lineStart);
    dispatch();
    m_buffer.clear();
    m_lineStart = m_scanned = 0;
    m_lineNumber = 0;
    m_atStreamStart = true;
    m_skipLineFeed = false;
    m_discarding = false;
}

} // namespace varnolt::net
