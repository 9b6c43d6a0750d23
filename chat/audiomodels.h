/*
 * Declares the queries and answers for turning recorded speech into text, with conversions to and
 * from JSON. A query also derives from MultipartFormDataBodyEncodable, so it can be sent as a form
 * through formData, with a boundary that the caller chooses and must repeat in the Content-Type
 * header. The QByteArray coding is what lets a recording be a JSON field.
 */
#pragma once

#include "chat/jsoncoding.h"
#include "chat/multipartformdata.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnolt::chat {

/// Bytes in JSON are base64 text.
template <>
struct JsonCoding<QByteArray> {
    // The reverse of write; text that is not valid base64 is reported through in.fail.
    static QByteArray read(const JsonIn &in);
    static QJsonValue write(const QByteArray &bytes, const QString &) { return QString::fromLatin1(bytes.toBase64()); }
};

/// A recording to transcribe; sent as a form whose file part is always "audio/mpeg".
struct AudioTranscriptionQuery final : MultipartFormDataBodyEncodable {
    // The virtual formData keeps this struct from being an aggregate, so brace initialization, as
    // in fromJson, needs this constructor. File, name and model are required, and the rest may be
    // left out from the end.
    AudioTranscriptionQuery(QByteArray file, QString fileName, QString model, std::optional<QString> prompt = {},
                            std::optional<double> temperature = {}, std::optional<QString> language = {})
        : file(std::move(file)), fileName(std::move(fileName)), model(std::move(model)), prompt(std::move(prompt)),
          temperature(temperature), language(std::move(language))
    {
    }

    QByteArray file;
    QString fileName;
    QString model;
    std::optional<QString> prompt;
    std::optional<double> temperature;
    std::optional<QString> language;

    QByteArray formData(const QString &boundary) const override;
    static AudioTranscriptionQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    // Compares all fields, including the whole recording byte by byte.
    bool operator==(const AudioTranscriptionQuery &) const = default;
};

/// A recording to translate into English; the same form without "language".
struct AudioTranslationQuery final : MultipartFormDataBodyEncodable {
    AudioTranslationQuery(QByteArray file, QString fileName, QString model, std::optional<QString> prompt = {},
                          std::optional<double> temperature = {})
        : file(std::move(file)), fileName(std::move(fileName)), model(std::move(model)), prompt(std::move(prompt)),
          temperature(temperature)
    {
    }

    QByteArray file;
    QString fileName;
    QString model;
    std::optional<QString> prompt;
    // Absent is different from 0: an absent value goes to the form without a value, while 0 is
    // passed on as a number.
    std::optional<double> temperature;

    QByteArray formData(const QString &boundary) const override;
    static AudioTranslationQuery fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const AudioTranslationQuery &) const = default;
};

struct AudioTranscriptionResult {
    QString text;

    static AudioTranscriptionResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const AudioTranscriptionResult &) const = default;
};

struct AudioTranslationResult {
    QString text;

    static AudioTranslationResult fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const AudioTranslationResult &) const = default;
};

} // namespace varnolt::chat
