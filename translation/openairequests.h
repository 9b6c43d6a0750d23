#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>

namespace varnolt {

/// One message of the built-in proxy's chat request.
struct OpenAIChatMessage {
    QString role;
    QString content;

    friend bool operator==(const OpenAIChatMessage &, const OpenAIChatMessage &) = default;
};

/// The body of the proxy's chat-completions target: every field is written, and required.
struct OpenAIChatRequest {
    QList<OpenAIChatMessage> messages;
    QString model;
    double temperature = 0;
    bool stream = false;

    /// {"messages", "model", "temperature", "stream"}, in that order.
    QByteArray toJson() const;
    static std::expected<OpenAIChatRequest, QString> fromJson(const QByteArray &json);
    /// The encoded request as a JSON object; empty when it cannot be made.
    QJsonObject parameters() const;

    friend bool operator==(const OpenAIChatRequest &, const OpenAIChatRequest &) = default;
};

/// The body of the proxy's completions target; written only.
struct OpenAICompletionRequest {
    QString prompt;
    QString model;
    double temperature = 0;
    bool stream = false;

    /// {"prompt", "model", "temperature", "stream"}, in that order.
    QByteArray toJson() const;
    QJsonObject parameters() const;
};

} // namespace varnolt
