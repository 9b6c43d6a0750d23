#pragma once

#include <QString>
#include <QStringView>

namespace varnolt {

/// Strings cut from a few large buffers instead of an allocation each: a parse of a large file
/// makes hundreds of thousands of short texts, and their allocation and release cost more than
/// the parse itself. Each string made is an ordinary shared string, followed by its own
/// terminating zero: a change detaches it, and a buffer goes with the last string cut from it.
/// Empty texts are made as null strings and take no room. Used by one thread.
class SharedTextBuffer {
public:
    /// `expected`: about how many characters the strings will take in all, each with its
    /// terminator; the first buffer holds that many (0: a buffer of a default size).
    explicit SharedTextBuffer(qsizetype expected = 0) : m_expected(expected) {}

    /// Room for a string of at most `size` characters (and its terminator), to be written in
    /// place and then made by make() before the next call.
    char16_t *room(qsizetype size);
    /// The string of `size` characters at `at`, within the room last given.
    QString make(char16_t *at, qsizetype size);
    /// A copy of `text` in the buffer.
    QString copy(QStringView text);

private:
    qsizetype m_expected;
    QString m_buffer;
    char16_t *m_free = nullptr;
    char16_t *m_end = nullptr;
};

} // namespace varnolt
