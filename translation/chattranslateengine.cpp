/*
 * Sends a batch to a chat model as one streamed conversation, joins the pieces into one string and
 * parses it as a JSON array with one translation per text. The client is shared by batches under a
 * mutex and replaced when the key or host differs from the one it was built with. Each batch has a
 * shared record through which the part handler, the completion, the cancel hook and the starting
 * code meet, in whatever order they run. Once the stream has been asked for, the completion alone
 * delivers the result. The last function builds one engine per service and hands out a lookup over
 * them.
 */
#include "translation/chattranslateengine.h"

#include "core/errors.h"
#include "translation/baidutranslateengine.h"
#include "translation/googletranslateengine.h"
#include "core/storage/keys.h"
#include "core/usersettings.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

#include <atomic>

namespace varnolt {

namespace {

// Part of the contract with the code below: the field names must match those userMessage writes,
// and the demanded array of strings is what parseAnswer accepts. The text ends in "from " because
// prompt() appends the languages.
const QString kPrompt = QStringLiteral(
    "You are a professional translation and localization expert for software user interfaces.\n"
    "The input is a JSON array of objects, each with the fields \"content\" and \"scene\", for example:\n"
    "[{\"content\": \"Sign up\", \"scene\": \"A button that creates a new account\"}, "
    "{\"content\": \"sign in\", \"scene\": \"A button that logs in; the first letter must be a capital\"}]\n"
    "Return the translations strictly as a JSON array of strings, for example [\"注册\", \"登录\"], and nothing "
    "else: no explanations, no notes.\n"
    "\"content\" is the text to translate. \"scene\" describes where the text is used and what it requires; it may "
    "be written in any language. Understand it, but never let it change the target language. When \"scene\" is "
    "empty, still translate \"content\" accurately.\n"
    "Very important rules:\n"
    "1. Meet the requirements of \"scene\", such as upper case, lower case or plural.\n"
    "2. Do not translate URLs.\n"
    "3. Do not translate programming format specifiers such as %d, %@, %s and %p.\n"
    "4. Translate only \"content\", never \"scene\", and put nothing of \"scene\" into the answer.\n"
    "5. Translate every item, so that the array has as many elements after translation as before.\n"
    "6. Translate no item twice, and keep every answer at the position of its item in the input.\n"
    "7. For a target language with a region, such as Chinese (Hong Kong), translate into that region's language.\n"
    "8. Follow the punctuation habits of the target language.\n"
    "9. Mind word order, meaning, grammar, case, singular and plural, Arabic numerals, dates and calendars.\n"
    "10. Apply all of this to every item.\n"
    "Now translate the following \"content\" fields strictly, step by step, from ");

// An unknown code goes into the prompt as it is. This matters for the source language, since
// translate turns an unknown target away beforehand.
QString englishNameOf(const QString &code)
{
    const std::optional<Language> language = Language::fromCode(code);
    return language ? language->englishName() : code;
}

bool toastsUnsupported(const TranslateScope &scope)
{
    return scope.kind() == TranslateScope::Case::valueSet || scope.kind() == TranslateScope::Case::column;
}

// The temporary QDebug writes into the string and is flushed when it is destroyed at the end of
// its statement, so the text is complete when returned.
QString debugList(const QStringList &list)
{
    QString text;
    QDebug(&text).noquote() << list;
    return text;
}

} // namespace

ChatTranslateEngine::ChatTranslateEngine(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    // Must come before account(), which reads the key through the settings.
    if (!m_deps.settings)
        m_deps.settings = std::make_shared<UserTranslateSettings>();
    m_clientAccount = account();
    m_client = makeClient(m_clientAccount);
}

// A missing key or host becomes an empty string, so two reads with nothing stored compare equal
// and do not cause a new client.
ChatTranslateEngine::Account ChatTranslateEngine::account() const
{
    return {m_deps.settings->chatAPIKey().value_or(QString()), m_deps.chatHost ? m_deps.chatHost() : QString()};
}

std::shared_ptr<chat::ChatClient> ChatTranslateEngine::makeClient(const Account &account) const
{
    chat::ChatClientConfiguration configuration;
    configuration.token = account.token;
    configuration.host = account.host;
    configuration.timeoutInterval = m_deps.idleTimeout;
    net::HttpTransport &transport = m_deps.transport ? *m_deps.transport : net::sharedHttpTransport();
    return std::make_shared<chat::ChatClient>(std::move(configuration), transport);
}

void ChatTranslateEngine::accountSettingsChanged()
{
    const Account now = account();
    auto fresh = makeClient(now);
    // The new client is built before locking, so the mutex covers just the swap. Unlike client(),
    // this replaces the client even when the account is unchanged.
    QMutexLocker lock(&m_mutex);
    m_client = std::move(fresh);
    m_clientAccount = now;
}

std::shared_ptr<chat::ChatClient> ChatTranslateEngine::client() const
{
    // Read on every batch: the settings window may store a key and host before any engine
    // hears of it (or before the engine exists), and a restart must not be what applies them.
    const Account now = account();
    QMutexLocker lock(&m_mutex);
    // Comparing and replacing under one lock lets batches that start together share one new
    // client. Batches already running hold their own pointer, which keeps the old client alive
    // until they end.
    if (!(now == m_clientAccount)) {
        m_client = makeClient(now);
        m_clientAccount = now;
    }
    return m_client;
}

// For English and German the prompt ends in "from English to German:".
QString ChatTranslateEngine::prompt(const QString &fromEnglishName, const QString &toEnglishName)
{
    return kPrompt + fromEnglishName + QStringLiteral(" to ") + toEnglishName + u':';
}

// Building real JSON escapes quotes and line breaks, so a text cannot break out of its field. One
// text "OK" without a scene gives [{"content":"OK","scene":""}].
QString ChatTranslateEngine::userMessage(const QList<TranslateContent> &contents)
{
    QJsonArray array;
    for (const TranslateContent &content : contents)
        array.append(QJsonObject{{QStringLiteral("scene"), content.scene}, {QStringLiteral("content"), content.content}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Gives nothing unless the whole answer is an array of strings. An empty array is a valid answer
// here; comparing the count with the batch is left to translate.
std::optional<QStringList> ChatTranslateEngine::parseAnswer(const QString &answer)
{
    QString text = answer.trimmed();
    // Many models fence the array in Markdown although told not to; only a fence around the
    // whole answer is taken away.
    static const QRegularExpression fence(QStringLiteral("\\A```(?:json)?[ \\t]*\\n([\\s\\S]*)\\n[ \\t]*```\\z"));
    // A fence line with "json", then ["A"], then a closing fence leaves ["A"]. Words before or
    // after the fence prevent the match, and the JSON parser then rejects the answer.
    if (const QRegularExpressionMatch match = fence.match(text); match.hasMatch())
        text = match.captured(1).trimmed();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qWarning().noquote() << QStringLiteral("-------------JSON格式解析失败:") + parseError.errorString();
        return std::nullopt;
    }
    if (!document.isArray())
        return std::nullopt;
    QStringList translations;
    for (const QJsonValue &value : document.array()) {
        // Skipping a wrong element would move the later translations onto the wrong texts, so the
        // whole answer is refused.
        if (!value.isString())
            return std::nullopt;
        translations.append(value.toString());
    }
    return translations;
}

// An unsupported target and an already cancelled task are answered at once, before a client is
// fetched. After that the handlers own the outcome, and they hold copies of what they need from
// the request.
void ChatTranslateEngine::translate(const TranslateRequest &request, const TaskContext &context, TranslationDone done)
{
    const std::optional<Language> target = Language::fromCode(request.to);
    // A language may be known and still have the chat code "none"; both cases count as
    // unsupported.
    if (!target || chatCode(*target) == u"none") {
        done(std::unexpected(makeError<TranslateError>(request.scope, TranslateErrorCode::Case::unsupportedLanguage,
                                                       request.to, toastsUnsupported(request.scope), true)));
        return;
    }
    if (context.isCancelled()) {
        done(std::unexpected(makeError<TaskCancelledError>()));
        return;
    }

    chat::ChatQuery query;
    query.model = m_deps.settings->translateModel();
    query.messages = {
        chat::Chat{chat::Chat::Role::system, prompt(englishNameOf(request.from), target->englishName()), {}, {}},
        chat::Chat{chat::Chat::Role::user, userMessage(request.contents), {}, {}},
    };

    // The batch keeps the client it started with, whatever changes while it streams.
    const std::shared_ptr<chat::ChatClient> started = client();

    // The mutex guards everything except the atomic flag, which the cancel hook sets without
    // locking. The session is dropped at completion: the handlers hold this record, so a session
    // left in it could keep both alive.
    struct Call {
        QMutex mutex;
        QString answer;
        Error failure;
        std::shared_ptr<chat::StreamingSessionBase> session;
        Cancellable cancellation;
        std::atomic<bool> cancelled = false;
        bool ended = false;
    };
    auto call = std::make_shared<Call>();

    auto onResult = [call](Result<chat::ChatStreamResult> part) {
        QMutexLocker lock(&call->mutex);
        if (!part) {
            // The first failed part ends the batch; the rest of the stream is not wanted.
            if (!call->failure) {
                call->failure = part.error();
                if (call->session) {
                    // The local copy keeps the session alive when the completion clears the one in
                    // the record. The lock is released first because cancelling may run the
                    // completion on this thread, and it takes the same non-recursive mutex.
                    auto session = call->session;
                    lock.unlock();
                    session->cancel();
                }
            }
            return;
        }
        for (const auto &choice : part->choices) {
            // A piece may carry no text. The pieces cut the JSON anywhere, such as ["A and ","B"],
            // so parsing waits for the end.
            if (choice.delta.content)
                call->answer += *choice.delta.content;
        }
    };
    auto onComplete = [call, started, request, context, done](std::optional<Error> end) {
        QMutexLocker lock(&call->mutex);
        // The first failed part wins over the error the stream ends with, which may merely be the
        // result of cancelling after that part.
        const Error failure = call->failure ? call->failure : (end ? *end : Error{});
        const QString answer = call->answer;
        // Set under the lock, so the starting code either sees it and stores nothing, or has
        // stored the session and token before they are taken away here.
        call->ended = true;
        call->session.reset();
        // Taken out under the lock but cancelled after it is released, so nothing the token does
        // can meet a held mutex.
        Cancellable token = std::move(call->cancellation);
        lock.unlock();
        token.cancel();
        // Tested before the failure is passed on, because aborting a stream can itself end it with
        // an error, which would hide that the batch was stopped.
        const bool stopped = context.isCancelled() || call->cancelled;
        if (failure)
            qWarning().noquote() << QStringLiteral("请求异常:") + failure->debugDescription();
        if (stopped) {
            // A stopped batch reports `cancel`, never the part it had so far.
            done(std::unexpected(makeError<TaskCancelledError>()));
            return;
        }
        if (failure) {
            done(std::unexpected(failure));
            return;
        }
        const std::optional<QStringList> parsed = parseAnswer(answer);
        const QStringList translations = parsed.value_or(QStringList{});
        // Translations are paired with texts by position, so two texts answered by one string
        // cannot be used. The parse is tested separately because an unreadable answer to an empty
        // batch would otherwise pass as 0 == 0.
        if (!parsed || translations.size() != request.contents.size()) {
            QStringList sources;
            for (const TranslateContent &content : request.contents)
                sources.append(content.content);
            qWarning().noquote() << QStringLiteral("原版:") + debugList(sources);
            qWarning().noquote() << QStringLiteral("翻译后:") + debugList(translations);
            qWarning().noquote() << QStringLiteral("请求回来的字符后:") + answer;
            qWarning().noquote() << QStringLiteral("翻译前后数量:") + QString::number(request.contents.size()) +
                                        QStringLiteral(" -- ") + QString::number(translations.size());
            done(std::unexpected(makeError<TranslateError>(request.scope,
                                                           TranslateErrorCode::Case::translationsNotEqualOrigin,
                                                           request.to, false, true)));
            return;
        }
        TranslateResponse response;
        response.id = request.id;
        response.scope = request.scope;
        response.to = request.to;
        response.translations = translations;
        response.index = request.index;
        done(std::move(response));
    };

    // Not under the call's lock: a request that cannot be built completes on this thread.
    auto session = started->chatsStream(query, onResult, onComplete);
    if (!session)
        return; // the completion already ran with the reason
    // Stopping aborts the request at once, chunk or no chunk.
    Cancellable token = context.onCancel([weak = std::weak_ptr<Call>(call), session = std::weak_ptr(session)] {
        // The flag is set before the stream is cancelled, so a completion set off by the cancel
        // already sees it. The weak pointers keep the hook from holding a finished batch in
        // memory.
        if (auto running = weak.lock())
            running->cancelled = true;
        if (auto stream = session.lock())
            stream->cancel();
    });
    // The stream may have failed or ended before this point. If it has ended, nothing may be
    // stored, since no completion would come to clear it.
    QMutexLocker lock(&call->mutex);
    if (call->ended)
        return; // the token goes with this scope
    call->session = session;
    call->cancellation = std::move(token);
    // A part that failed before the session was stored had nothing to cancel, so the cancel is
    // made up for here, again outside the lock.
    if (call->failure) {
        lock.unlock();
        session->cancel();
    }
}

TranslationEngineFactory programTranslationEngines(std::shared_ptr<TranslateSettings> settings,
                                                   std::function<QString()> chatHost)
{
    // Reads the keychain at each call instead of capturing a value, which is how client() notices
    // a changed host.
    if (!chatHost)
        chatHost = [] { return keychain().get(Keys::chatAPIURL).value_or(QString()); };
    ChatTranslateEngine::Dependencies deps;
    deps.settings = std::move(settings);
    deps.chatHost = std::move(chatHost);
    auto chatEngine = std::make_shared<ChatTranslateEngine>(std::move(deps));
    auto baiduEngine = std::make_shared<BaiduTranslateEngine>();
    auto googleEngine = std::make_shared<GoogleTranslateEngine>();
    // The engines are made once and captured, so asking twice for a kind gives the same engine,
    // and they live at least as long as this function object.
    return [chatEngine, baiduEngine, googleEngine](TranslateEngine kind) -> std::shared_ptr<TranslationEngine> {
        switch (kind) {
        case TranslateEngine::chatGPT:
            return chatEngine;
        case TranslateEngine::baidu:
            return baiduEngine;
        case TranslateEngine::google:
            return googleEngine;
        }
        // Reached only for a value outside the listed kinds; callers then get a null pointer.
        return nullptr;
    };
}

} // namespace varnolt
