/*
 * Pins down the value types of the translation layer: scopes, JSON records, error codes, engine
 * and language tables, and proxy requests. Each test builds its own values, so the tests can run
 * in any order. Encoded JSON is compared byte for byte, which makes member order and number format
 * part of what is fixed, while decoding is probed with inputs that lack a member or hold one of
 * the wrong type. List sizes and messages are literals here, so a change to a language table or an
 * error text has to be repeated in this test.
 */
#include "translation/openairequests.h"
#include "translation/translatelanguages.h"
#include "translation/translateresult.h"

#include <gtest/gtest.h>

using namespace varnolt;

namespace {

FileValueSetPtr row(const QString &key)
{
    return std::make_shared<FileValueSet>(key);
}

} // namespace

TEST(TranslateScope, EqualByCaseAndKeyedForTheTranslateBar)
{
    // Equality looks at the kind of scope alone: these two columns differ in both rows and
    // language and still match.
    EXPECT_EQ(TranslateScope::column({row(QStringLiteral("a")), row(QStringLiteral("b"))}, QStringLiteral("de")),
              TranslateScope::column({row(QStringLiteral("c"))}, QStringLiteral("fr")));
    EXPECT_FALSE(TranslateScope::column({}, QStringLiteral("de")) == TranslateScope::valueSet(row({}), QStringLiteral("de")));

    // An all scope is keyed by language code, and de comes before fr although fr was given first.
    EXPECT_EQ(TranslateScope::all({{QStringLiteral("fr"), {}}, {QStringLiteral("de"), {}}}).keys(),
              (QStringList{QStringLiteral("de"), QStringLiteral("fr")}));
    // A key scope answers with the key of its row, not with its languages: k, not de.
    EXPECT_EQ(TranslateScope::key(row(QStringLiteral("k")), {QStringLiteral("de")}).keys(), QStringList{QStringLiteral("k")});
    EXPECT_EQ(TranslateScope::column({row(QStringLiteral("x")), row(QStringLiteral("y"))}, QStringLiteral("de")).keys(),
              (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(TranslateScope::column({}, QStringLiteral("de")).keys().isEmpty());
}

TEST(TranslateRecords, JsonForms)
{
    const TranslateContent content{QStringLiteral("Sign-in button"), QStringLiteral("Sign \"in\"")};
    EXPECT_EQ(content.toJson(), QByteArray(R"({"scene":"Sign-in button","content":"Sign \"in\""})"));
    EXPECT_EQ(TranslateContent::fromJson(content.toJson()).value(), content);
    // The scene is required, so text alone does not decode.
    EXPECT_FALSE(TranslateContent::fromJson(R"({"content":"x"})").has_value());

    // Unknown members such as "extra" are ignored. What the JSON does not carry gets a default:
    // index 0, a fresh non-null id and an all scope without key value sets.
    auto response = TranslateResponse::fromJson(R"({"to":"fr","translations":["Bonjour"],"extra":1})");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->to, QStringLiteral("fr"));
    EXPECT_EQ(response->translations, QStringList{QStringLiteral("Bonjour")});
    EXPECT_EQ(response->index, 0);
    EXPECT_FALSE(response->id.isNull());
    ASSERT_TRUE(response->scope.asAll());
    EXPECT_TRUE(response->scope.asAll()->keyValueSets.isEmpty());
    // Only the translations and the target language are written, so id, scope and index are lost
    // on a round trip.
    EXPECT_EQ(response->toJson(), QByteArray(R"({"translations":["Bonjour"],"to":"fr"})"));
    // Both members are required, and a number among the translations fails the whole decode
    // instead of being turned into text.
    EXPECT_FALSE(TranslateResponse::fromJson(R"({"translations":["x"]})").has_value());
    EXPECT_FALSE(TranslateResponse::fromJson(R"({"translations":[1],"to":"fr"})").has_value());
}

TEST(TranslateErrorCode, MessagesClassesAndEquality)
{
    using C = TranslateErrorCode::Case;
    struct Row {
        C code;
        const char *message;
        bool warning;
    };
    const Row rows[] = {
        {C::none, "", false},
        {C::timeout, "Request timed out", false},
        {C::cancel, "Request canceled", true},
        {C::openAiKeyIsEmpty, "Please go to the settings first and fill in your OpenAI API Key.", true},
        {C::translationsNotEqualOrigin, "Inconsistent number of translated data and translated results", false},
        {C::translateErr, "Translation failed", false},
        {C::unsupportedLanguage, "Unsupported language", true},
    };
    for (const Row &r : rows) {
        // Puts the name of the code into a failure's output, since all rows run through the same
        // two expectations.
        SCOPED_TRACE(TranslateErrorCode(r.code).name().toStdString());
        EXPECT_EQ(TranslateErrorCode(r.code).message(), QString::fromUtf8(r.message));
        EXPECT_EQ(TranslateErrorCode(r.code).isWarning(), r.warning);
    }
    EXPECT_EQ(TranslateErrorCode(C::newLineExists).message().size(), 104);
    // Two codes may share a message and still be unequal, because equality goes by the case and
    // not by the text.
    EXPECT_EQ(TranslateErrorCode(C::exist).message(), TranslateErrorCode(C::translateValueExist).message());
    EXPECT_FALSE(TranslateErrorCode(C::exist) == TranslateErrorCode(C::translateValueExist));

    // A fail code carries its own text, which is its message and also takes part in equality.
    // Equal values must hash alike, or a QHash or QSet would not find them.
    const auto fail = TranslateErrorCode::fail(QStringLiteral("quota"));
    EXPECT_EQ(fail.message(), QStringLiteral("quota"));
    EXPECT_FALSE(fail.isWarning());
    EXPECT_EQ(fail, TranslateErrorCode::fail(QStringLiteral("quota")));
    EXPECT_FALSE(fail == TranslateErrorCode::fail(QStringLiteral("other")));
    EXPECT_EQ(qHash(fail), qHash(TranslateErrorCode::fail(QStringLiteral("quota"))));
}

TEST(TranslateLanguages, EnginesModelsAndLanguageLists)
{
    EXPECT_EQ(translateEngineFromSetting(QStringLiteral("google")), TranslateEngine::google);
    EXPECT_EQ(translateEngineFromSetting(QStringLiteral("baidu")), TranslateEngine::baidu);
    // Setting names match by exact case, and a name that matches none, such as "Google" or
    // "deepl", falls back to chatGPT.
    EXPECT_EQ(translateEngineFromSetting(QStringLiteral("Google")), TranslateEngine::chatGPT);
    EXPECT_EQ(translateEngineFromSetting(QStringLiteral("deepl")), TranslateEngine::chatGPT);

    EXPECT_EQ(OpenAIModel::gpt3FromRawValue(QStringLiteral("gpt-4")), OpenAIModel::GPT3::gpt4);
    // Unlike the engine setting above, an unmatched model name gives no value here instead of a
    // default.
    EXPECT_FALSE(OpenAIModel::gpt3FromRawValue(QStringLiteral("GPT-4")).has_value());
    EXPECT_EQ(OpenAIModel::batchLimit(QStringLiteral("openai/gpt-3.5-turbo")), 800);
    // The 16k model gets four times the limit of the plain one: 4 * 800 = 3200.
    EXPECT_EQ(OpenAIModel::batchLimit(QStringLiteral("openai/gpt-3.5-turbo-16k")), 3200);
    // A name outside the five gets the limit of "gpt-4".
    EXPECT_EQ(OpenAIModel::batchLimit(QStringLiteral("llama3")), 1600);

    const QList<Language> chat = chatUnsupportedLanguages();
    EXPECT_EQ(chat.size(), 128);
    EXPECT_TRUE(chat.contains(Language::englishUS()) && chat.contains(Language::base()));
    EXPECT_FALSE(chat.contains(Language::english()) || chat.contains(Language::chineseSimplified()));
    EXPECT_EQ(chatCode(Language::chineseHongKong()), QStringLiteral("zh-HK"));
    // A language without a chat code gives the text "none", so a check for an empty string would
    // not catch it.
    EXPECT_EQ(chatCode(Language::frenchCanada()), QStringLiteral("none"));

    const QList<Language> google = googleUnsupportedLanguages();
    EXPECT_EQ(google.size(), 71);
    // Checking both ends holds the order of the list as well as its size.
    EXPECT_EQ(google.first(), Language::base());
    EXPECT_EQ(google.last(), Language::yiddish());
    EXPECT_TRUE(google.contains(Language::portugueseBrazil()));
    EXPECT_EQ(googleCode(Language::portuguese()), QStringLiteral("pt"));

    const QList<Language> baidu = baiduUnsupportedLanguages();
    EXPECT_EQ(baidu.size(), 67);
    EXPECT_TRUE(baidu.contains(Language::greek()));
    // Baidu has codes of its own: Hong Kong Chinese is "yue" here but "zh-HK" for the chat engine.
    EXPECT_EQ(baiduCode(Language::chineseTraditional()), QStringLiteral("cht"));
    EXPECT_EQ(baiduCode(Language::chineseHongKong()), QStringLiteral("yue"));
    EXPECT_EQ(baiduCode(Language::japanese()), QStringLiteral("jp"));
    EXPECT_EQ(unsupportedLanguages(TranslateEngine::baidu), baidu);
}

TEST(OpenAIRequests, ProxyRecordsEncodeEveryFieldAndDecodeStrictly)
{
    const OpenAIChatRequest request{{{QStringLiteral("user"), QStringLiteral("Hi")}}, QStringLiteral("gpt-4"), 0.5, false};
    EXPECT_EQ(request.toJson(),
              QByteArray(R"({"messages":[{"role":"user","content":"Hi"}],"model":"gpt-4","temperature":0.5,"stream":false})"));
    // The keys come sorted by name, so stream precedes temperature here, while the bytes above
    // keep temperature first.
    EXPECT_EQ(request.parameters().keys(),
              (QStringList{QStringLiteral("messages"), QStringLiteral("model"), QStringLiteral("stream"),
                           QStringLiteral("temperature")}));
    EXPECT_EQ(OpenAIChatRequest::fromJson(request.toJson()).value(), request);
    // No member has a default: this text lacks the temperature, and in the next one a single
    // message without content fails the whole request.
    EXPECT_FALSE(OpenAIChatRequest::fromJson(R"({"messages":[],"model":"gpt-4","stream":true})").has_value());
    EXPECT_FALSE(OpenAIChatRequest::fromJson(R"({"messages":[{"role":"user"}],"model":"m","temperature":1,"stream":true})")
                     .has_value());

    const OpenAICompletionRequest completion{QStringLiteral("Say hi"), QStringLiteral("m"), 1, true};
    // A whole temperature is written as 1.0, not 1.
    EXPECT_EQ(completion.toJson(), QByteArray(R"({"prompt":"Say hi","model":"m","temperature":1.0,"stream":true})"));
    EXPECT_EQ(completion.parameters().size(), 4);
}
