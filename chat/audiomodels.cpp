/*
 * Converts audio queries and answers between their structs, JSON and multipart form bodies. Both
 * queries share audioEntries for the form and writeAudioJson for the JSON, and the transcription
 * adds its language after the shared part. The recording is handed to the form as bytes but
 * becomes base64 text in JSON, through the QByteArray coding defined here. Reading and writing use
 * the same key names, so a key changed on one side must change on the other.
 */
#include "chat/audiomodels.h"

namespace varnolt::chat {

using namespace Qt::StringLiterals;

namespace {

const QString audioContentType = u"audio/mpeg"_s;

// The entries both audio forms share, in form order; the transcription adds "language".
template <typename Query>
QList<MultipartFormDataEntry> audioEntries(const Query &query)
{
    // An absent prompt or temperature is still listed, as a name with no value, which leaves its
    // treatment to the form builder.
    return {MultipartFormDataEntry::file(u"file"_s, query.fileName, query.file, audioContentType),
            MultipartFormDataEntry::string(u"model"_s, query.model),
            MultipartFormDataEntry::string(u"prompt"_s, query.prompt ? std::optional<MultipartFormDataEntry::Value>(*query.prompt)
                                                                     : std::nullopt),
            MultipartFormDataEntry::string(u"temperature"_s, query.temperature
                                                                 ? std::optional<MultipartFormDataEntry::Value>(*query.temperature)
                                                                 : std::nullopt)};
}

template <typename Query>
void writeAudioJson(const Query &query, JsonOut &out)
{
    out.put("file"_L1, query.file);
    out.put("fileName"_L1, query.fileName);
    out.put("model"_L1, query.model);
    out.put("prompt"_L1, query.prompt);
    out.put("temperature"_L1, query.temperature);
}

} // namespace

QByteArray JsonCoding<QByteArray>::read(const JsonIn &in)
{
    const QString text = JsonCoding<QString>::read(in);
    // Decoding stops at the first invalid character instead of skipping it, so damaged text is
    // reported and does not yield a shortened recording. Characters outside Latin-1 turn into "?",
    // which is not base64 and fails too.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        in.fail(u"expected base64 data"_s);
    return *decoded;
}

QByteArray AudioTranscriptionQuery::formData(const QString &boundary) const
{
    auto entries = audioEntries(*this);
    entries.append(MultipartFormDataEntry::string(
        u"language"_s, language ? std::optional<MultipartFormDataEntry::Value>(*language) : std::nullopt));
    return MultipartFormDataBodyBuilder(boundary, std::move(entries)).build();
}

AudioTranscriptionQuery AudioTranscriptionQuery::fromJson(const JsonIn &in)
{
    // The values are matched to the constructor by position. The prompt and the language have the
    // same type, so swapping them would still compile.
    return {in.get<QByteArray>("file"_L1),         in.get<QString>("fileName"_L1),
            in.get<QString>("model"_L1),           in.optional<QString>("prompt"_L1),
            in.optional<double>("temperature"_L1), in.optional<QString>("language"_L1)};
}

void AudioTranscriptionQuery::toJson(JsonOut &out) const
{
    writeAudioJson(*this, out);
    out.put("language"_L1, language);
}

QByteArray AudioTranslationQuery::formData(const QString &boundary) const
{
    return MultipartFormDataBodyBuilder(boundary, audioEntries(*this)).build();
}

AudioTranslationQuery AudioTranslationQuery::fromJson(const JsonIn &in)
{
    return {in.get<QByteArray>("file"_L1), in.get<QString>("fileName"_L1), in.get<QString>("model"_L1),
            in.optional<QString>("prompt"_L1), in.optional<double>("temperature"_L1)};
}

void AudioTranslationQuery::toJson(JsonOut &out) const
{
    writeAudioJson(*this, out);
}

AudioTranscriptionResult AudioTranscriptionResult::fromJson(const JsonIn &in)
{
    return {in.get<QString>("text"_L1)};
}

void AudioTranscriptionResult::toJson(JsonOut &out) const
{
    out.put("text"_L1, text);
}

AudioTranslationResult AudioTranslationResult::fromJson(const JsonIn &in)
{
    return {in.get<QString>("text"_L1)};
}

void AudioTranslationResult::toJson(JsonOut &out) const
{
    out.put("text"_L1, text);
}

} // namespace varnolt::chat
