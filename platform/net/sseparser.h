#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace varnolt::net {

/// One server-sent event.
struct SseEvent {
    QString name; ///< the "event:" field; empty when the event named none
    QString data; ///< its "data:" lines joined with "\n"

    bool operator==(const SseEvent &) const = default;
};

/// A line the parser could not take; parsing goes on after it.
struct SseError {
    enum class Kind {
        invalidUtf8, ///< the line is not UTF-8; it was skipped
        lineTooLong, ///< the line exceeds `SseParser::maxLineLength`; the rest of it was skipped
    };
    Kind kind;
    qint64 line; ///< 1-based number of the line in the stream
};

/// Cuts a byte stream of server-sent events into whole events, however the reads were cut.
/// Lines end at LF, CRLF or CR; each complete line is checked as UTF-8; comment lines and
/// the "id" and "retry" fields are skipped; a blank line ends an event. Work is linear in the
/// bytes fed: each read scans only its own bytes.
class SseParser {
public:
    static constexpr qsizetype maxLineLength = 16 * 1024 * 1024;

    using EventHandler = std::function<void(SseEvent)>;
    using ErrorHandler = std::function<void(const SseError &)>;

    explicit SseParser(EventHandler onEvent, ErrorHandler onError = {});

    /// Takes the next bytes of the stream; calls the handlers for every line they complete.
    void feed(QByteArrayView bytes);
    /// Ends the stream: a last line without its break is taken and a pending event is
    /// dispatched. The parser can then start a new stream.
    void finish();

private:
    void scan();
    /// Takes every complete line of data[lineStart, size), looking for breaks from `from`;
    /// returns where the unfinished last line starts.
    qsizetype takeLines(const char *data, qsizetype size, qsizetype lineStart, qsizetype from);
    /// Where the kept unfinished line starts; reports and drops one that grew too long.
    qsizetype keepUnfinished(qsizetype size, qsizetype lineStart);
    void takeLine(const char *begin, qsizetype size);
    void dispatch();

    EventHandler m_onEvent;
    ErrorHandler m_onError;
    QByteArray m_buffer;
    qsizetype m_lineStart = 0; ///< first byte of the line being collected
    qsizetype m_scanned = 0;   ///< bytes before this hold no line break of the current line
    qint64 m_lineNumber = 0;
    bool m_atStreamStart = true;
    bool m_skipLineFeed = false; ///< the last line ended at a CR; an LF next belongs to it
    bool m_discarding = false;   ///< inside a line that was too long
    bool m_hasData = false;
    QString m_data;
    QString m_eventName;
};

} // namespace varnolt::net
