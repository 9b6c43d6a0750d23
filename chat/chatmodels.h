#pragma once

#include "chat/functions.h"
#include "chat/jsoncoding.h"

#include <QList>
#include <QMap>
#include <QString>

#include <concepts>
#include <optional>

namespace varnolt::chat {

/// A function call in a message or a streamed delta.
struct ChatFunctionCall {
    std::optional<QString> name;
    std::optional<QString> arguments;

    static ChatFunctionCall fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ChatFunctionCall &) const = default;
};

/// One chat message.
struct Chat {
    enum class Role { system, assistant, user, function };

    Role role = Role::user;
    std::optional<QString> content;
    std::optional<QString> name;
    std::optional<ChatFunctionCall> functionCall;

    static Chat fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const Chat &) const = default;
};

/// "system", "assistant", "user", "function".
QString roleText(Chat::Role role);

/// A query whose answer can be streamed; the stream operations set `stream` on their copy.
template <typename Query>
concept Streamable = requires(Query query) { query.stream = true; };

/// The body of a chat-completions request.
struct ChatQuery {
    QString model;
    QList<Chat> messages;
    std::optional<QList<ChatFunctionDeclaration>> functions;
    std::optional<double> temperature;
    std::optional<double> topP;
    std::optional<qint64> n;
    std::optional<QList<QString>> stop;
    std::optional<qint64> maxTokens;
    std::optional<double> presencePenalty;
    std::optional<double> frequencyPenalty;
    std::optional<QMap<QString, qint64>> logitBias;
    std::optional<QString> user;
    bool stream = false;

    static ChatQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ChatQuery &) const = default;
};

namespace detail {
/// The envelope a whole chat answer and a completions answer share: "id", "object",
/// "created", "model", "choices" and an optional "usage", members in that order.
template <typename Answer>
Answer readAnswer(const JsonIn &in)
{
    using Choice = typename decltype(Answer::choices)::value_type;
    return {in.get<QString>(QLatin1StringView("id")), in.get<QString>(QLatin1StringView("object")),
            in.get<double>(QLatin1StringView("created")), in.get<QString>(QLatin1StringView("model")),
            in.get<QList<Choice>>(QLatin1StringView("choices")),
            in.optional<typename decltype(Answer::usage)::value_type>(QLatin1StringView("usage"))};
}
template <typename Answer>
void writeAnswer(const Answer &answer, JsonOut &out)
{
    out.put(QLatin1StringView("id"), answer.id);
    out.put(QLatin1StringView("object"), answer.object);
    out.put(QLatin1StringView("created"), answer.created);
    out.put(QLatin1StringView("model"), answer.model);
    out.put(QLatin1StringView("choices"), answer.choices);
    out.put(QLatin1StringView("usage"), answer.usage);
}
} // namespace detail

/// A whole answer of the chat-completions endpoint.
struct ChatResult {
    struct Choice {
        qint64 index = 0;
        Chat message;
        std::optional<QString> finishReason;

        static Choice fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Choice &) const = default;
    };
    struct Usage {
        qint64 promptTokens = 0;
        qint64 completionTokens = 0;
        qint64 totalTokens = 0;

        static Usage fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Usage &) const = default;
    };

    QString id;
    QString object;
    double created = 0;
    QString model;
    QList<Choice> choices;
    std::optional<Usage> usage;

    static ChatResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ChatResult &) const = default;
};

/// One chunk of a streamed chat answer.
struct ChatStreamResult {
    struct Choice {
        /// The piece of the message this chunk adds.
        struct Delta {
            std::optional<QString> content;
            std::optional<Chat::Role> role;
            std::optional<QString> name;
            std::optional<ChatFunctionCall> functionCall;

            static Delta fromJson(const JsonIn &in);
            void toJson(JsonOut &out) const;
            bool operator==(const Delta &) const = default;
        };

        qint64 index = 0;
        Delta delta;
        std::optional<QString> finishReason;

        static Choice fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Choice &) const = default;
    };

    std::optional<QString> id;
    std::optional<QString> object;
    std::optional<double> created;
    QString model;
    QList<Choice> choices;
    /// Token counts; services send them on a last chunk whose choices are empty.
    std::optional<ChatResult::Usage> usage;

    static ChatStreamResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ChatStreamResult &) const = default;
};

/// The error object a service returns; its message is the service's own text.
class APIError final : public AppError {
public:
    QString messageText;
    std::optional<QString> type;
    std::optional<QString> param;

    static APIError fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    QString message() const override { return messageText; }
    bool operator==(const APIError &other) const
    {
        return messageText == other.messageText && type == other.type && param == other.param;
    }
};

/// The envelope of an error answer: {"error": {...}}.
class APIErrorResponse final : public AppError {
public:
    APIError error;

    static APIErrorResponse fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    QString message() const override { return error.message(); }
    bool operator==(const APIErrorResponse &other) const { return error == other.error; }
};

/// The client's own errors.
class ChatClientError final : public AppError {
public:
    enum class Case {
        emptyData,   ///< a successful answer without a body
        httpStatus,  ///< an answer with a status outside 2xx that holds no error object
        invalidHost, ///< the configured host cannot form a URL
        unusableSource, ///< the service's settings cannot form a request (a missing proxy key, say)
    };

    static ChatClientError emptyData() { return ChatClientError(Case::emptyData); }
    /// `serviceText` is the service's own text from the body, when it has one.
    static ChatClientError httpStatus(int status, std::optional<QString> serviceText)
    {
        ChatClientError error(Case::httpStatus);
        error.m_status = status;
        error.m_text = std::move(serviceText);
        return error;
    }
    static ChatClientError invalidHost(QString reason)
    {
        ChatClientError error(Case::invalidHost);
        error.m_text = std::move(reason);
        return error;
    }

    static ChatClientError unusableSource(QString reason)
    {
        ChatClientError error(Case::unusableSource);
        error.m_text = std::move(reason);
        return error;
    }

    Case kind() const { return m_case; }
    int status() const { return m_status; }
    std::optional<QString> serviceText() const { return m_text; }
    QString message() const override;
    bool operator==(const ChatClientError &other) const
    {
        return m_case == other.m_case && m_status == other.m_status && m_text == other.m_text;
    }

private:
    explicit ChatClientError(Case kind) : m_case(kind) {}
    Case m_case;
    int m_status = 0;
    std::optional<QString> m_text;
};

template <>
struct JsonCoding<Chat::Role> {
    static Chat::Role read(const JsonIn &in);
    static QJsonValue write(Chat::Role role, const QString &) { return roleText(role); }
};

} // namespace varnolt::chat
