/*
 * Converts chat requests, whole answers, stream chunks and service errors to and from JSON, and
 * words the client's own errors. A fromJson reads a key with get where the value is required and
 * with optional where it may be absent. The matching toJson puts the same keys, so a key renamed
 * on one side must change on the other. Reading follows the nesting of the types: a result reads
 * its choices, a choice its message or delta, and that its role and function call.
 */
#include "chat/chatmodels.h"

namespace varnolt::chat {

using namespace Qt::StringLiterals;

// Both directions of the role coding rest on this text: JsonCoding<Chat::Role>::write returns it
// and read compares against it, so a changed spelling alters what is sent and what is accepted
// together.
QString roleText(Chat::Role role)
{
    switch (role) {
    case Chat::Role::system:
        return u"system"_s;
    case Chat::Role::assistant:
        return u"assistant"_s;
    case Chat::Role::user:
        return u"user"_s;
    case Chat::Role::function:
        return u"function"_s;
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

Chat::Role JsonCoding<Chat::Role>::read(const JsonIn &in)
{
    const QString text = JsonCoding<QString>::read(in);
    // The match is exact, so "User" is refused. A role added to the enum must be listed here too,
    // or it could be written but not read back.
    for (auto role : {Chat::Role::system, Chat::Role::assistant, Chat::Role::user, Chat::Role::function}) {
        if (text == roleText(role))
            return role;
    }
    // No return follows, so this relies on fail never returning normally.
    in.fail(u"unknown role \"%1\""_s.arg(text));
}

ChatFunctionCall ChatFunctionCall::fromJson(const JsonIn &in)
{
    // Filled by position. Both members have the same type, so swapping them here or in the struct
    // would still compile and exchange their values.
    return {in.optional<QString>("name"_L1), in.optional<QString>("arguments"_L1)};
}

void ChatFunctionCall::toJson(JsonOut &out) const
{
    out.put("name"_L1, name);
    out.put("arguments"_L1, arguments);
}

Chat Chat::fromJson(const JsonIn &in)
{
    // The order must follow the struct's members; content and name share a type, so the compiler
    // would not catch those two swapped.
    return {in.get<Role>("role"_L1), in.optional<QString>("content"_L1), in.optional<QString>("name"_L1),
            in.optional<ChatFunctionCall>("function_call"_L1)};
}

void Chat::toJson(JsonOut &out) const
{
    out.put("role"_L1, role);
    out.put("content"_L1, content);
    out.put("name"_L1, name);
    out.put("function_call"_L1, functionCall);
}

ChatQuery ChatQuery::fromJson(const JsonIn &in)
{
    // Assigned by name because the struct declares its members in another order, with stream last.
    ChatQuery query;
    query.model = in.get<QString>("model"_L1);
    query.messages = in.get<QList<Chat>>("messages"_L1);
    query.functions = in.optional<QList<ChatFunctionDeclaration>>("functions"_L1);
    query.temperature = in.optional<double>("temperature"_L1);
    query.topP = in.optional<double>("top_p"_L1);
    query.n = in.optional<qint64>("n"_L1);
    // Required here, although the member itself defaults to false.
    query.stream = in.get<bool>("stream"_L1);
    query.stop = in.optional<QList<QString>>("stop"_L1);
    query.maxTokens = in.optional<qint64>("max_tokens"_L1);
    query.presencePenalty = in.optional<double>("presence_penalty"_L1);
    query.frequencyPenalty = in.optional<double>("frequency_penalty"_L1);
    query.logitBias = in.optional<QMap<QString, qint64>>("logit_bias"_L1);
    query.user = in.optional<QString>("user"_L1);
    return query;
}

void ChatQuery::toJson(JsonOut &out) const
{
    out.put("model"_L1, model);
    out.put("messages"_L1, messages);
    out.put("functions"_L1, functions);
    out.put("temperature"_L1, temperature);
    out.put("top_p"_L1, topP);
    out.put("n"_L1, n);
    out.put("stream"_L1, stream);
    out.put("stop"_L1, stop);
    out.put("max_tokens"_L1, maxTokens);
    out.put("presence_penalty"_L1, presencePenalty);
    out.put("frequency_penalty"_L1, frequencyPenalty);
    out.put("logit_bias"_L1, logitBias);
    out.put("user"_L1, user);
}

ChatResult::Choice ChatResult::Choice::fromJson(const JsonIn &in)
{
    return {in.get<qint64>("index"_L1), in.get<Chat>("message"_L1), in.optional<QString>("finish_reason"_L1)};
}

void ChatResult::Choice::toJson(JsonOut &out) const
{
    out.put("index"_L1, index);
    out.put("message"_L1, message);
    out.put("finish_reason"_L1, finishReason);
}

ChatResult::Usage ChatResult::Usage::fromJson(const JsonIn &in)
{
    // Three integers matched by position, so their order matters. The total is taken as sent, not
    // added up: 9, 12 and 21 arrive as three separate values.
    return {in.get<qint64>("prompt_tokens"_L1), in.get<qint64>("completion_tokens"_L1),
            in.get<qint64>("total_tokens"_L1)};
}

void ChatResult::Usage::toJson(JsonOut &out) const
{
    out.put("prompt_tokens"_L1, promptTokens);
    out.put("completion_tokens"_L1, completionTokens);
    out.put("total_tokens"_L1, totalTokens);
}

ChatResult ChatResult::fromJson(const JsonIn &in)
{
    // Needs "id", "object" and "created", which a stream chunk may leave out.
    return detail::readAnswer<ChatResult>(in);
}

void ChatResult::toJson(JsonOut &out) const
{
    detail::writeAnswer(*this, out);
}

ChatStreamResult::Choice::Delta ChatStreamResult::Choice::Delta::fromJson(const JsonIn &in)
{
    // Every key is optional because a chunk carries just a piece: one may hold only the role, the
    // next only content "Hel". An empty object gives a delta with nothing set.
    Delta delta;
    delta.role = in.optional<Chat::Role>("role"_L1);
    delta.content = in.optional<QString>("content"_L1);
    delta.name = in.optional<QString>("name"_L1);
    delta.functionCall = in.optional<ChatFunctionCall>("function_call"_L1);
    return delta;
}

void ChatStreamResult::Choice::Delta::toJson(JsonOut &out) const
{
    out.put("role"_L1, role);
    out.put("content"_L1, content);
    out.put("name"_L1, name);
    out.put("function_call"_L1, functionCall);
}

ChatStreamResult::Choice ChatStreamResult::Choice::fromJson(const JsonIn &in)
{
    return {in.get<qint64>("index"_L1), in.get<Delta>("delta"_L1), in.optional<QString>("finish_reason"_L1)};
}

void ChatStreamResult::Choice::toJson(JsonOut &out) const
{
    out.put("index"_L1, index);
    out.put("delta"_L1, delta);
    out.put("finish_reason"_L1, finishReason);
}

ChatStreamResult ChatStreamResult::fromJson(const JsonIn &in)
{
    // Only the model and the choices are required. An empty choices array is a valid chunk, as
    // with the one that brings the token counts.
    ChatStreamResult result;
    result.id = in.optional<QString>("id"_L1);
    result.object = in.optional<QString>("object"_L1);
    result.created = in.optional<double>("created"_L1);
    result.model = in.get<QString>("model"_L1);
    result.choices = in.get<QList<Choice>>("choices"_L1);
    result.usage = in.optional<ChatResult::Usage>("usage"_L1);
    return result;
}

void ChatStreamResult::toJson(JsonOut &out) const
{
    out.put("id"_L1, id);
    out.put("object"_L1, object);
    out.put("created"_L1, created);
    out.put("model"_L1, model);
    out.put("choices"_L1, choices);
    out.put("usage"_L1, usage);
}

APIError APIError::fromJson(const JsonIn &in)
{
    // Not an aggregate, since it has virtual functions, so it is filled member by member.
    APIError error;
    error.messageText = in.get<QString>("message"_L1);
    error.type = in.optional<QString>("type"_L1);
    error.param = in.optional<QString>("param"_L1);
    return error;
}

void APIError::toJson(JsonOut &out) const
{
    out.put("message"_L1, messageText);
    out.put("type"_L1, type);
    out.put("param"_L1, param);
}

APIErrorResponse APIErrorResponse::fromJson(const JsonIn &in)
{
    // ChatClientProtocol::execute tries this after the expected answer fails to decode. A body
    // without an "error" object holding a "message" fails here too, and the caller then gets the
    // first decoding error.
    APIErrorResponse response;
    response.error = in.get<APIError>("error"_L1);
    return response;
}

void APIErrorResponse::toJson(JsonOut &out) const
{
    out.put("error"_L1, error);
}

QString ChatClientError::message() const
{
    switch (m_case) {
    case Case::emptyData:
        return u"The service answered without any data."_s;
    case Case::httpStatus:
        // Missing and empty text both fall through to the status alone. The status is substituted
        // before the text, so a "%1" inside the service's words stays as it is; 503 with
        // "Overloaded" ends in "status 503: Overloaded".
        if (m_text && !m_text->isEmpty())
            return u"The service answered with status %1: %2"_s.arg(m_status).arg(*m_text);
        return u"The service answered with status %1."_s.arg(m_status);
    case Case::invalidHost:
    case Case::unusableSource:
        // Both cases carry the reason given to their factory function as the whole message.
        return m_text.value_or(QString());
    }
    return {};
}

} // namespace varnolt::chat
