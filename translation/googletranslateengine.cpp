/*
 * Sends a batch of texts to the cloud service as one request and turns the JSON answer into a
 * TranslateResponse. translate first builds the request, then its target, and hands it to
 * WebNetwork with the interceptor that supplies the token. A failure at any of these steps goes to
 * the done callback as an error and ends the batch, so no partial result is delivered.
 */
#include "translation/googletranslateengine.h"

#include "text/uitext.h"
#include "translation/translatetargets.h"
#include "translation/webnetwork.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varnolt {

GoogleTranslateEngine::GoogleTranslateEngine(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    // Must come before the interceptor is made: it receives a copy of m_deps, and both should read
    // the same addresses.
    if (!m_deps.addresses)
        m_deps.addresses = &TranslateServiceAddresses::fromSettings;
    m_interceptor = std::make_shared<GoogleRequestInterceptor>(m_deps);
}

std::optional<TranslateErrorCode> GoogleTranslateEngine::readiness(const TranslateSettings &settings) const
{
    if (auto missing = TranslationEngine::readiness(settings))
        return missing;
    // A project ID of blanks alone counts as missing, like an empty one.
    if (m_deps.addresses().googleProjectId.trimmed().isEmpty())
        return TranslateErrorCode::fail(UIText::text(u"translate_config_api_key"));
    return std::nullopt;
}

void GoogleTranslateEngine::translate(const TranslateRequest &request, const TaskContext &context, TranslationDone done)
{
    std::optional<GoogleTranslateRequest> google = GoogleTranslateRequest::make(request);
    if (!google) {
        done(std::unexpected(makeError<TranslateError>(request.scope, TranslateErrorCode::Case::unsupportedLanguage,
                                                       request.to, true, true)));
        return;
    }
    Result<net::RequestTarget> target =
        TranslateDataService::requestTarget(TranslateDataService::GoogleTranslate{std::move(*google)}, m_deps.addresses());
    if (!target) {
        done(std::unexpected(makeError<BookError>(classifyRequestFailure(*errorAs<RequestError>(target.error())))));
        return;
    }
    target->idleTimeout = m_deps.idleTimeout;
    net::HttpTransport &transport = m_deps.transport ? *m_deps.transport : net::sharedHttpTransport();
    // The request and the callback are captured by copy, because the answer can arrive after
    // translate has returned.
    WebNetwork(transport, m_interceptor).request(*target, context, [request, done](net::RequestResult result) {
        if (!result) {
            const BookError error = bookError(result.error());
            // The service says why in {"error": {"message"}}; the user sees that, not a bare "failed".
            const std::optional<net::HttpResponse> &response = result.error().response;
            // A body that is not JSON, or has no such member, gives empty text and falls through
            // to the plain network error. With {"error": {"message": "Quota exceeded"}} the user
            // reads "Quota exceeded", and the network error is passed along inside.
            const QString message = response
                ? QJsonDocument::fromJson(response->body).object().value(u"error").toObject().value(u"message").toString()
                : QString();
            if (!message.isEmpty())
                done(std::unexpected(makeError<TranslateError>(request.scope, TranslateErrorCode::fail(message), request.to,
                                                               false, true, makeError<BookError>(error))));
            else
                done(std::unexpected(makeError<BookError>(error)));
            return;
        }
        const QJsonValue translations = QJsonDocument::fromJson(result->body).object().value(u"translations");
        // A missing member reads as undefined and is refused here too; an empty array passes and
        // gives a response without translations.
        if (!translations.isArray()) {
            done(std::unexpected(makeError<BookError>(BookError::decode())));
            return;
        }
        TranslateResponse response;
        // These come from the request, not from the answer, which is read for the translated texts
        // alone.
        response.id = request.id;
        response.scope = request.scope;
        response.to = request.to;
        response.index = request.index;
        for (const QJsonValue &translation : translations.toArray()) {
            const QJsonValue text = translation.toObject().value(u"translatedText");
            // One malformed entry fails the whole batch, since skipping it would shift the
            // translations after it to wrong positions.
            if (!text.isString()) {
                done(std::unexpected(makeError<BookError>(BookError::decode())));
                return;
            }
            response.translations.append(text.toString());
        }
        done(response);
    });
}

} // namespace varnolt
