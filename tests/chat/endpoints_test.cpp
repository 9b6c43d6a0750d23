/*
 * Covers the endpoints beside chat: the vector measures, the JSON records of completions,
 * embeddings, models, edits, images and moderations, the multipart forms for audio, and the
 * requests the client sends for them. The record and form tests work on bytes alone. The last test
 * runs the operations one after another against a FakeHttpServer, waiting for each callback before
 * the next call. It then compares the server's record with a table in the same order, so a call
 * added there needs its row at the same place.
 */
#include "chat/chatclient.h"
#include "chat/multipartformdata.h"
#include "chat/vector.h"
#include "support/fakehttpserver.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <future>

using namespace varnolt;
using namespace varnolt::chat;
using namespace varnolt::test;

namespace {

// Tells just whether a text decodes, for cases where the failing key does not matter.
template <typename T>
bool decodes(const QByteArray &json)
{
    return decodeJson<T>(QByteArrayView(json)).has_value();
}

// `stream` keeps its initial false, which the wire test relies on for both its plain and its
// streamed request.
CompletionsQuery completionsQuery()
{
    CompletionsQuery query;
    query.model = QStringLiteral("m");
    query.prompt = QStringLiteral("p");
    return query;
}

// A failed encoding gives a marker instead of an empty list, so it cannot pass for an object
// without keys. The keys come sorted, whatever order the fields have in the record.
QStringList keysOf(const Result<QByteArray> &encoded)
{
    return encoded ? QJsonDocument::fromJson(*encoded).object().keys() : QStringList{QStringLiteral("<failed>")};
}

} // namespace

TEST(Vector, Measures)
{
    EXPECT_DOUBLE_EQ(Vector::cosineSimilarity({1, 0}, {0, 1}), 0);
    EXPECT_DOUBLE_EQ(Vector::cosineDistance({1, 0}, {0, 1}), 1);
    // The second list is twice the first: the product is 28 and the norms are the roots of 14 and
    // 56, whose product is 28 as well, so the similarity is 1. The tolerance allows for rounding
    // in the roots.
    EXPECT_NEAR(Vector::cosineSimilarity({1, 2, 3}, {2, 4, 6}), 1, 1e-12);
    EXPECT_NEAR(Vector::cosineDistance({1, 2, 3}, {2, 4, 6}), 0, 1e-12);
    // The product stops at the shorter list; each norm covers its whole list.
    EXPECT_NEAR(Vector::cosineSimilarity({1, 1, 5}, {1, 1}), 2 / (std::sqrt(2.0) * std::sqrt(27.0)), 1e-12);
    // An empty list or one of zeros has a norm of 0, so the division is 0 by 0. The result is NaN
    // and not an error, which callers have to test for with isnan.
    EXPECT_TRUE(std::isnan(Vector::cosineSimilarity({}, {1})));
    EXPECT_TRUE(std::isnan(Vector::cosineDistance({0, 0}, {1, 2})));
}

TEST(EndpointRecords, Completions)
{
    CompletionsQuery query = completionsQuery();
    EXPECT_EQ(keysOf(encodeJson(query)), (QStringList{QStringLiteral("model"), QStringLiteral("prompt"), QStringLiteral("stream")}));
    query.maxTokens = 16;
    query.stop = QList<QString>{QStringLiteral("a"), QStringLiteral("b")};
    const QJsonObject object = QJsonDocument::fromJson(*encodeJson(query)).object();
    EXPECT_EQ(object.value(QStringLiteral("max_tokens")).toInteger(), 16);
    EXPECT_EQ(object.value(QStringLiteral("stop")).toArray().size(), 2);
    // The keys are the three from above plus "max_tokens" and "stop".
    EXPECT_EQ(object.keys().size(), 5);
    // "stream" must be present when a query is decoded, though a new query has a value for it.
    EXPECT_FALSE(decodes<CompletionsQuery>(R"({"model":"m","prompt":"p"})"));

    const auto answer = decodeJson<CompletionsResult>(
        QByteArrayView(R"({"id":"a","object":"o","created":1,"model":"m","choices":[{"text":"t","index":0}]})"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->choices[0].finishReason.has_value());
    EXPECT_FALSE(answer->usage.has_value());
    EXPECT_FALSE(decodes<CompletionsResult>(R"({"id":"a","object":"o","created":1,"model":"m","choices":[{"index":0}]})"));
    // Unlike a chat part, a streamed completions part needs its "id".
    EXPECT_FALSE(decodes<CompletionsResult>(R"({"object":"o","created":1,"model":"m","choices":[]})"));
}

TEST(EndpointRecords, EmbeddingsAndModels)
{
    // Compared as exact bytes: compact JSON with its keys in sorted order.
    EXPECT_EQ(*encodeJson(EmbeddingsQuery{QStringLiteral("m"), QStringLiteral("x")}), QByteArray(R"({"input":"x","model":"m"})"));
    // The brace at the end closes "usage" and not the whole object, so each use adds one more.
    const QByteArray usage = R"("model":"m","usage":{"prompt_tokens":3,"total_tokens":3})";
    const auto result = decodeJson<EmbeddingsResult>(
        QByteArrayView(R"({"data":[{"object":"embedding","embedding":[0.5,1,-2],"index":0}],)" + usage + "}"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->data[0].embedding, (QList<double>{0.5, 1.0, -2.0}));
    EXPECT_TRUE(decodes<EmbeddingsResult>(R"({"data":[],)" + usage + "}"));
    // A null within a vector must fail the decoding. Reading it as 0 or leaving it out would
    // change the vector unnoticed.
    EXPECT_FALSE(decodes<EmbeddingsResult>(R"({"data":[{"object":"e","embedding":[1,null],"index":0}],)" + usage + "}"));
    // Embeddings need a usage with its total, whereas the usage of a completions answer may be
    // missing altogether.
    EXPECT_FALSE(decodes<EmbeddingsResult>(R"({"data":[],"model":"m","usage":{"prompt_tokens":3}})"));
    EXPECT_FALSE(decodes<EmbeddingsResult>(R"({"data":[],"model":"m"})"));

    EXPECT_TRUE(decodes<ModelsResult>(R"({"data":[{"id":"gpt-4","object":"model","owned_by":"openai"}],"object":"list"})"));
    EXPECT_TRUE(decodes<ModelsResult>(R"({"data":[],"object":"list"})"));
    EXPECT_FALSE(decodes<ModelsResult>(R"({"data":[{"id":"gpt-4","object":"model"}],"object":"list"})"));
    EXPECT_FALSE(decodes<ModelsResult>(R"({"data":[]})"));
}

TEST(EndpointRecords, EditsImagesModerations)
{
    // Unset fields, the input among them, leave no key behind.
    EditsQuery edits{QStringLiteral("m"), std::nullopt, QStringLiteral("i"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(keysOf(encodeJson(edits)), (QStringList{QStringLiteral("instruction"), QStringLiteral("model")}));
    // The string is empty but the optional now holds it, so "input" has to be written.
    edits.input = QString();
    // The key here is "topP", unlike the "top_p" of a chat query, so the two records cannot share
    // their key names.
    edits.topP = 0.5;
    EXPECT_EQ(keysOf(encodeJson(edits)),
              (QStringList{QStringLiteral("input"), QStringLiteral("instruction"), QStringLiteral("model"), QStringLiteral("topP")}));
    // Left open without its last brace, so that it can be used both with a usage and without one.
    const QByteArray editsAnswer = R"({"object":"edit","created":1,"choices":[{"text":"a","index":0},{"text":"b","index":1}])";
    const auto edited = decodeJson<EditsResult>(
        QByteArrayView(editsAnswer + R"(,"usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3}})"));
    ASSERT_TRUE(edited.has_value());
    EditsResult swapped = *edited;
    // The same choices in another order make a different result: comparison goes by position.
    std::swap(swapped.choices[0], swapped.choices[1]);
    EXPECT_NE(swapped, *edited);
    EXPECT_FALSE(decodes<EditsResult>(editsAnswer + "}"));

    const QJsonObject images = QJsonDocument::fromJson(*encodeJson(ImagesQuery{QStringLiteral("a cat"), 2, std::nullopt})).object();
    EXPECT_EQ(images.keys(), (QStringList{QStringLiteral("n"), QStringLiteral("prompt")}));
    EXPECT_TRUE(images.value(QStringLiteral("n")).isDouble());
    // A whole number must be written as 2, with no decimal point.
    EXPECT_EQ(QJsonDocument::fromJson(*encodeJson(ImagesQuery{QStringLiteral("a cat"), 2, std::nullopt})).toJson(QJsonDocument::Compact),
              QByteArray(R"({"n":2,"prompt":"a cat"})"));
    EXPECT_EQ(keysOf(encodeJson(ModerationsQuery{QStringLiteral("x"), std::nullopt})), QStringList{QStringLiteral("input")});

    // Holds the seven categories of the record and "illicit", which the record does not know and
    // which must not disturb the decoding.
    const QByteArray flags = R"({"hate":false,"hate/threatening":true,"self-harm":false,"sexual":false,)"
                             R"("sexual/minors":true,"violence":false,"violence/graphic":false,"illicit":true})";
    auto moderation = [&](const QByteArray &scores) {
        return R"({"id":"modr-1","model":"text-moderation-007","results":[{"flagged":true,"categories":)" + flags
            + R"(,"category_scores":)" + scores + "}]}";
    };
    // Scores for the seven known categories. The values all differ, so a score read from the wrong
    // key would be noticed.
    const QByteArray scores = R"({"hate":0.1,"hate/threatening":0.2,"self-harm":0.3,"sexual":0.4,)"
                              R"("sexual/minors":0.5,"violence":0.6,"violence/graphic":0.7})";
    const auto moderated = decodeJson<ModerationsResult>(QByteArrayView(moderation(scores)));
    ASSERT_TRUE(moderated.has_value()) << moderated.error()->message().toStdString();
    const auto &result = moderated->results[0];
    EXPECT_TRUE(result.categories.hateThreatening);
    EXPECT_TRUE(result.categories.sexualMinors);
    EXPECT_FALSE(result.categories.selfHarm);
    EXPECT_EQ(result.categoryScores.selfHarm, 0.3);
    EXPECT_EQ(result.categoryScores.violenceGraphic, 0.7);
    QByteArray missing = scores;
    // Removes one score along with its comma, so the text stays valid JSON and the decoding fails
    // for the missing key.
    missing.replace(R"(,"violence/graphic":0.7)", "");
    EXPECT_FALSE(decodes<ModerationsResult>(moderation(missing)));
    const QJsonObject reencoded = QJsonDocument::fromJson(*encodeJson(*moderated)).object();
    const QJsonObject first = reencoded.value(QStringLiteral("results")).toArray().at(0).toObject();
    // Encoding writes the known categories alone, so "illicit" is lost on the way through and both
    // objects end up with the same seven keys.
    EXPECT_EQ(first.value(QStringLiteral("categories")).toObject().keys(),
              first.value(QStringLiteral("category_scores")).toObject().keys());
    EXPECT_EQ(first.value(QStringLiteral("categories")).toObject().size(), 7);
    EXPECT_FALSE(first.value(QStringLiteral("categories")).toObject().contains(QStringLiteral("illicit")));
}

TEST(MultipartFormData, BytesOfAForm)
{
    // Each part is a boundary line, its headers, a blank line and the content. Lines end in CR LF,
    // also after the raw file bytes, and the last boundary carries two more dashes. The "prompt"
    // entry below has no value and so leaves no part at all.
    const QByteArray expected = "--B\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"a.mp3\"\r\n"
                                "Content-Type: audio/mpeg\r\n"
                                "\r\n"
                                "\x01\x02\x03\r\n"
                                "--B\r\n"
                                "Content-Disposition: form-data; name=\"model\"\r\n"
                                "\r\n"
                                "whisper-1\r\n"
                                "--B--\r\n";
    const MultipartFormDataBodyBuilder form(
        QStringLiteral("B"),
        {MultipartFormDataEntry::file(QStringLiteral("file"), QStringLiteral("a.mp3"), QByteArray("\x01\x02\x03"),
                                      QStringLiteral("audio/mpeg")),
         MultipartFormDataEntry::string(QStringLiteral("prompt"), std::nullopt),
         MultipartFormDataEntry::string(QStringLiteral("model"), QStringLiteral("whisper-1"))});
    EXPECT_EQ(form.build(), expected);

    // When no entry has a value the form still consists of its closing boundary.
    EXPECT_EQ(MultipartFormDataBodyBuilder(QStringLiteral("B"), {MultipartFormDataEntry::string(QStringLiteral("x"), std::nullopt)})
                  .build(),
              QByteArray("--B--\r\n"));
    // Whole numbers keep a decimal place, so 1 is sent as "1.0".
    EXPECT_EQ(formNumber(0), QStringLiteral("0.0"));
    EXPECT_EQ(formNumber(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(formNumber(1), QStringLiteral("1.0"));
    EXPECT_EQ(formNumber(0.1), QStringLiteral("0.1"));

    // A file name cannot end its header line and add headers of its own.
    const QByteArray hostile = MultipartFormDataBodyBuilder(
                                   QStringLiteral("B"), {MultipartFormDataEntry::file(QStringLiteral("file"),
                                                                                      QStringLiteral("a\"\r\nX-Evil: 1.mp3"),
                                                                                      QByteArray("x"), QStringLiteral("audio/mpeg"))})
                                   .build();
    // In the file name the quote becomes %22, CR becomes %0D and LF becomes %0A, so the name stays
    // within its quotes.
    EXPECT_TRUE(hostile.contains("filename=\"a%22%0D%0AX-Evil: 1.mp3\"\r\n")) << hostile.toStdString();
    // Counts the boundary, two headers, the blank line, the content and the closing boundary. A
    // line break let through from the file name would make it 7.
    EXPECT_EQ(hostile.count("\r\n"), 6);
}

namespace {

// The part names of a form, in order.
QStringList partNames(const QByteArray &body)
{
    QStringList names;
    for (const QByteArray &line : body.split('\n')) {
        // The leading "; " keeps `filename="` from matching. The pattern is 8 characters long: in
        // a disposition line it starts at 30, so the name "file" runs from 38 to the quote at 42,
        // and 42 - 30 - 8 gives its length of 4.
        const qsizetype at = line.indexOf("; name=\"");
        if (at >= 0)
            names.append(QString::fromUtf8(line.mid(at + 8, line.indexOf('"', at + 8) - at - 8)));
    }
    return names;
}

} // namespace

TEST(AudioForms, PartsOfEachQuery)
{
    // The length is given because the first byte is zero; taken as a C string the data would be
    // empty.
    const QByteArray sound("\x00\x01\x02", 3);
    EXPECT_EQ(partNames(AudioTranscriptionQuery(sound, QStringLiteral("a.wav"), QStringLiteral("whisper-1")).formData(QStringLiteral("B"))),
              (QStringList{QStringLiteral("file"), QStringLiteral("model")}));
    // Here the optional values are set, though the prompt is empty and the temperature is 0. Both
    // must still become parts, in this fixed order.
    const QByteArray all = AudioTranscriptionQuery(sound, QStringLiteral("a.wav"), QStringLiteral("whisper-1"), QString(), 0.0,
                                                   QStringLiteral("fr"))
                               .formData(QStringLiteral("B"));
    EXPECT_EQ(partNames(all), (QStringList{QStringLiteral("file"), QStringLiteral("model"), QStringLiteral("prompt"),
                                           QStringLiteral("temperature"), QStringLiteral("language")}));
    // Two line breaks end the headers and the third ends the empty content.
    EXPECT_TRUE(all.contains("name=\"prompt\"\r\n\r\n\r\n"));
    EXPECT_TRUE(all.contains("name=\"temperature\"\r\n\r\n0.0\r\n"));
    // The part is labelled audio/mpeg although the file name ends in ".wav": the type does not
    // follow the extension.
    EXPECT_TRUE(all.contains("filename=\"a.wav\"\r\nContent-Type: audio/mpeg\r\n"));
    // A translation has no language part, even with all its other values set.
    EXPECT_EQ(partNames(AudioTranslationQuery(sound, QStringLiteral("a.mp3"), QStringLiteral("whisper-1"), QStringLiteral("p"), 0.5)
                            .formData(QStringLiteral("B"))),
              (QStringList{QStringLiteral("file"), QStringLiteral("model"), QStringLiteral("prompt"), QStringLiteral("temperature")}));
    EXPECT_FALSE(decodes<AudioTranscriptionResult>(R"({"txt":"x"})"));
    EXPECT_TRUE(decodes<AudioTranslationResult>(R"({"text":"x"})"));
}

// Method, path, headers and body of every operation of the plain client.
TEST(ChatClientOperations, RequestsOnTheWire)
{
    FakeHttpServer server;
    const QByteArray completion = R"({"id":"a","object":"text_completion","created":1,"model":"m","choices":[{"text":"t","index":0}]})";
    // The routes for images, edits, moderations and audio translations are left out on purpose or
    // set later. Requests without a route are still recorded, so they can be compared at the end.
    server.route("POST", QStringLiteral("/v1/completions"), FakeHttpScript::json(200, completion));
    server.route("POST", QStringLiteral("/v1/embeddings"),
                 FakeHttpScript::json(200, R"({"data":[],"model":"m","usage":{"prompt_tokens":1,"total_tokens":1}})"));
    server.route("GET", QStringLiteral("/v1/models/openai/gpt-3.5-turbo"),
                 FakeHttpScript::json(200, R"({"id":"openai/gpt-3.5-turbo","object":"model","owned_by":"openai"})"));
    server.route("GET", QStringLiteral("/v1/models"), FakeHttpScript::json(200, R"({"data":[],"object":"list"})"));
    ChatClient client(ChatClient::Configuration{QStringLiteral("sk"), std::nullopt, server.url().toString(), 5});

    // get_future may be called once per promise, so each operation below has a promise of its own.
    // Waiting here before the next call is what puts the server's record into the order of the
    // calls.
    auto wait = [](auto &promise) {
        auto future = promise.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    };
    const CompletionsQuery query = completionsQuery();
    std::promise<bool> completed;
    client.completions(query, [&](Result<CompletionsResult> r) { completed.set_value(r.has_value()); });
    EXPECT_TRUE(wait(completed));
    std::promise<bool> embedded;
    client.embeddings({QStringLiteral("m"), QStringLiteral("x")}, [&](Result<EmbeddingsResult> r) { embedded.set_value(r.has_value()); });
    EXPECT_TRUE(wait(embedded));
    std::promise<QString> model;
    client.model({QStringLiteral("openai/gpt-3.5-turbo")},
                 [&](Result<ModelResult> r) { model.set_value(r ? r->ownedBy : r.error()->message()); });
    EXPECT_EQ(wait(model), QStringLiteral("openai"));
    std::promise<bool> listed;
    client.models([&](Result<ModelsResult> r) { listed.set_value(r.has_value()); });
    EXPECT_TRUE(wait(listed));
    // These three answer 404 here: only their requests are looked at.
    std::promise<bool> imaged, edited, moderated;
    client.images({QStringLiteral("a cat"), std::nullopt, std::nullopt}, [&](Result<ImagesResult> r) { imaged.set_value(r.has_value()); });
    EXPECT_FALSE(wait(imaged));
    client.edits({QStringLiteral("m"), std::nullopt, QStringLiteral("i"), std::nullopt, std::nullopt, std::nullopt},
                 [&](Result<EditsResult> r) { edited.set_value(r.has_value()); });
    EXPECT_FALSE(wait(edited));
    client.moderations({QStringLiteral("x"), std::nullopt}, [&](Result<ModerationsResult> r) { moderated.set_value(r.has_value()); });
    EXPECT_FALSE(wait(moderated));
    server.route("POST", QStringLiteral("/v1/audio/transcriptions"), FakeHttpScript::json(200, R"({"text":"hello"})"));
    std::promise<QString> transcribed, translated;
    const QByteArray sound("ID3", 3);
    client.audioTranscriptions(AudioTranscriptionQuery(sound, QStringLiteral("a.wav"), QStringLiteral("whisper-1")),
                               [&](Result<AudioTranscriptionResult> r) { transcribed.set_value(r ? r->text : QString()); });
    EXPECT_EQ(wait(transcribed), QStringLiteral("hello"));
    client.audioTranslations(AudioTranslationQuery(sound, QStringLiteral("a.mp3"), QStringLiteral("whisper-1")),
                             [&](Result<AudioTranslationResult> r) { translated.set_value(r ? r->text : QString()); });
    // No route was set for translations, so the call fails and the callback gives an empty string;
    // the request itself is compared below.
    EXPECT_EQ(wait(translated), QString());

    // Takes the place of the plain answer set for this path at the start, so it must come after
    // the first completions call has been answered.
    server.route("POST", QStringLiteral("/v1/completions"), FakeHttpScript::eventStream("data: " + completion + "\n\ndata: [DONE]\n\n"));
    std::promise<std::optional<Error>> streamed;
    // Changed in the part callback and read only after the wait for the end, so it needs no lock
    // of its own.
    int parts = 0;
    client.completionsStream(
        query, [&](Result<CompletionsResult> part) { parts += part.has_value(); },
        [&](std::optional<Error> error) { streamed.set_value(error); });
    EXPECT_FALSE(wait(streamed).has_value());
    // The closing "[DONE]" must not be counted or decoded as a part.
    EXPECT_EQ(parts, 1);
    EXPECT_FALSE(query.stream);

    struct Row {
        QByteArray method;
        QString path;
        QStringList bodyKeys; ///< empty: no body
    };
    // In the order of the calls above. The first and the last row look the same and differ in the
    // value of "stream", which is checked at the end.
    const QList<Row> rows{
        {"POST", QStringLiteral("/v1/completions"), {QStringLiteral("model"), QStringLiteral("prompt"), QStringLiteral("stream")}},
        {"POST", QStringLiteral("/v1/embeddings"), {QStringLiteral("input"), QStringLiteral("model")}},
        {"GET", QStringLiteral("/v1/models/openai/gpt-3.5-turbo"), {}},
        {"GET", QStringLiteral("/v1/models"), {}},
        {"POST", QStringLiteral("/v1/images/generations"), {QStringLiteral("prompt")}},
        {"POST", QStringLiteral("/v1/edits"), {QStringLiteral("instruction"), QStringLiteral("model")}},
        {"POST", QStringLiteral("/v1/moderations"), {QStringLiteral("input")}},
        {"POST", QStringLiteral("/v1/audio/transcriptions"), {}},
        {"POST", QStringLiteral("/v1/audio/translations"), {}},
        {"POST", QStringLiteral("/v1/completions"), {QStringLiteral("model"), QStringLiteral("prompt"), QStringLiteral("stream")}},
    };
    const auto requests = server.requests();
    // Stops on a difference in size, because the loop uses one index for both lists.
    ASSERT_EQ(requests.size(), rows.size());
    QStringList boundaries;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].path.toStdString());
        EXPECT_EQ(requests[i].method, rows[i].method);
        EXPECT_EQ(requests[i].path, rows[i].path);
        EXPECT_EQ(requests[i].header("authorization"), QByteArray("Bearer sk"));
        if (rows[i].path.startsWith(QStringLiteral("/v1/audio/"))) {
            // The form's boundary is the one its header names, new for every request.
            const QByteArray type = requests[i].header("content-type").value_or(QByteArray());
            ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
            // The text before the boundary is 30 characters long, the same prefix that was just
            // asserted.
            const QByteArray boundary = type.mid(30);
            EXPECT_TRUE(requests[i].body.startsWith("--" + boundary + "\r\n"));
            EXPECT_TRUE(requests[i].body.endsWith("--" + boundary + "--\r\n"));
            // Unset options must leave no parts here either, as in the form tests.
            EXPECT_EQ(partNames(requests[i].body), (QStringList{QStringLiteral("file"), QStringLiteral("model")}));
            boundaries.append(QString::fromUtf8(boundary));
            // A form is not JSON, so the checks below do not apply to it.
            continue;
        }
        // Holds for the GET requests too, although they have no body.
        EXPECT_EQ(requests[i].header("content-type"), QByteArray("application/json"));
        // An empty body parses to an object without keys, which matches the empty list of a GET
        // row. The next check is still needed, as a body of "{}" would pass this one.
        EXPECT_EQ(QJsonDocument::fromJson(requests[i].body).object().keys(), rows[i].bodyKeys);
        EXPECT_EQ(requests[i].body.isEmpty(), rows[i].bodyKeys.isEmpty());
    }
    ASSERT_EQ(boundaries.size(), 2);
    // Two requests in a row must not share a boundary.
    EXPECT_NE(boundaries[0], boundaries[1]);
    // The first and the last request go to the same path; the plain call has to send an explicit
    // false and the streamed one true.
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object().value(QStringLiteral("stream")), QJsonValue(false));
    EXPECT_EQ(QJsonDocument::fromJson(requests.last().body).object().value(QStringLiteral("stream")), QJsonValue(true));
}
