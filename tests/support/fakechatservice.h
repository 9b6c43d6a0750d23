#pragma once

// An OpenAI-compatible chat service on the fake HTTP server, scripted per request: each chat
// completion is answered by a function of what it asked (target language and texts).

#include "support/fakehttpserver.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnolt::test {

/// A server-sent event stream of chat completion chunks carrying `deltas`, ended by "[DONE]".
QByteArray chatEventStream(const QStringList &deltas);

class FakeChatService {
public:
    static constexpr QStringView path = u"/v1/chat/completions";

    /// What one chat request asked for.
    struct Call {
        QString sourceName; ///< English name of the source language, from the prompt
        QString targetName; ///< English name of the target language
        QStringList contents;
        QStringList scenes;
    };
    using Answer = std::function<FakeHttpScript(const Call &call)>;

    FakeChatService();
    FakeChatService(const FakeChatService &) = delete;
    FakeChatService &operator=(const FakeChatService &) = delete;

    /// How the following requests are answered (by default: `translated()`).
    void answer(Answer answer);
    /// "http://127.0.0.1:<port>": the host setting that reaches this service.
    QString host() const { return m_server.url().toString(); }
    /// The chat requests read so far, as calls, in order.
    QList<Call> calls() const;
    FakeHttpServer &server() { return m_server; }

    /// "[<target name>] <text>" for each text, as one streamed JSON array.
    static FakeHttpScript translated(const Call &call, int pauseMs = 0);
    static Answer translated(int pauseMs = 0);
    /// The given translations, whatever was asked.
    static Answer fixed(QStringList translations);
    /// An error status with an OpenAI-style error body.
    static Answer status(int status, QString message);
    /// Headers only, then nothing: the stream stays silent until the client gives up.
    static Answer silent();
    /// What the service answers for `call` with `translate`: one text per content.
    static FakeHttpScript answerWith(const QStringList &translations, int pauseMs = 0);

    static Call parse(const QByteArray &body);

private:
    mutable QMutex m_mutex;
    Answer m_answer;
    // Last, so it goes first: its thread answers from the fields above until it stops.
    FakeHttpServer m_server;
};

} // namespace varnolt::test
