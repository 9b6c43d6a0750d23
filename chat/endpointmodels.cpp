/*
 * Converts the request and answer records of the text-completion, embedding, model, edit, image
 * and moderation endpoints to and from JSON. A record's fromJson pulls its members out of a
 * JsonIn, and its toJson puts them into a JsonOut under the same keys, so a renamed key has to
 * change in both. Members declared std::optional are read with optional, the others with get. Most
 * fromJson bodies are positional braced lists, which ties them to the member order in the header.
 * Nested records are requested by type, as in get<Usage>, and the calls share no state.
 */
#include "chat/endpointmodels.h"

namespace varnolt::chat {

using namespace Qt::StringLiterals;

// Fills the record by member name, not with a braced list, so the read order is free to differ
// from the declaration: stream is read third here but declared last, after the optional members.
CompletionsQuery CompletionsQuery::fromJson(const JsonIn &in)
{
    CompletionsQuery query;
    query.model = in.get<QString>("model"_L1);
    query.prompt = in.get<QString>("prompt"_L1);
    query.stream = in.get<bool>("stream"_L1);
    query.temperature = in.optional<double>("temperature"_L1);
    query.maxTokens = in.optional<qint64>("max_tokens"_L1);
    query.topP = in.optional<double>("top_p"_L1);
    query.frequencyPenalty = in.optional<double>("frequency_penalty"_L1);
    query.presencePenalty = in.optional<double>("presence_penalty"_L1);
    query.stop = in.optional<QList<QString>>("stop"_L1);
    query.user = in.optional<QString>("user"_L1);
    return query;
}

// Writes stream even when it is false, since it is a plain bool and not an optional. The optional
// members are handed to put as they are, so this method makes no decision about unset ones.
void CompletionsQuery::toJson(JsonOut &out) const
{
    out.put("model"_L1, model);
    out.put("prompt"_L1, prompt);
    out.put("stream"_L1, stream);
    out.put("temperature"_L1, temperature);
    out.put("max_tokens"_L1, maxTokens);
    out.put("top_p"_L1, topP);
    out.put("frequency_penalty"_L1, frequencyPenalty);
    out.put("presence_penalty"_L1, presencePenalty);
    out.put("stop"_L1, stop);
    out.put("user"_L1, user);
}

// The braced list fills text, index and finishReason in declaration order. The reads also run left
// to right, so of two bad members the leftmost is the one reported.
CompletionsResult::Choice CompletionsResult::Choice::fromJson(const JsonIn &in)
{
    return {in.get<QString>("text"_L1), in.get<qint64>("index"_L1), in.optional<QString>("finish_reason"_L1)};
}

void CompletionsResult::Choice::toJson(JsonOut &out) const
{
    out.put("text"_L1, text);
    out.put("index"_L1, index);
    out.put("finish_reason"_L1, finishReason);
}

// The reading is left to a detail template that takes the record type as its parameter. It works
// on the members of CompletionsResult directly, so renaming one here can break that template.
CompletionsResult CompletionsResult::fromJson(const JsonIn &in)
{
    return detail::readAnswer<CompletionsResult>(in);
}

// Counterpart of the detail template used by fromJson; the two have to agree on keys for an answer
// to survive being written and read back.
void CompletionsResult::toJson(JsonOut &out) const
{
    detail::writeAnswer(*this, out);
}

// Both members are QString, so swapping the two reads would still compile and would put the input
// text into model.
EmbeddingsQuery EmbeddingsQuery::fromJson(const JsonIn &in)
{
    return {in.get<QString>("model"_L1), in.get<QString>("input"_L1)};
}

void EmbeddingsQuery::toJson(JsonOut &out) const
{
    out.put("model"_L1, model);
    out.put("input"_L1, input);
}

// The vector is read as a whole QList<double>, and index comes last because the struct declares it
// last. Moving a member in the header means moving its read here.
EmbeddingsResult::Embedding EmbeddingsResult::Embedding::fromJson(const JsonIn &in)
{
    return {in.get<QString>("object"_L1), in.get<QList<double>>("embedding"_L1), in.get<qint64>("index"_L1)};
}

void EmbeddingsResult::Embedding::toJson(JsonOut &out) const
{
    out.put("object"_L1, object);
    out.put("embedding"_L1, embedding);
    out.put("index"_L1, index);
}

// This Usage is the embeddings answer's own type with two counts, not the ChatResult::Usage that
// completions and edits share. Both counts are qint64, so the compiler would not notice them
// swapped. For {"prompt_tokens": 8, "total_tokens": 9} the result is promptTokens 8 and
// totalTokens 9.
EmbeddingsResult::Usage EmbeddingsResult::Usage::fromJson(const JsonIn &in)
{
    return {in.get<qint64>("prompt_tokens"_L1), in.get<qint64>("total_tokens"_L1)};
}

void EmbeddingsResult::Usage::toJson(JsonOut &out) const
{
    out.put("prompt_tokens"_L1, promptTokens);
    out.put("total_tokens"_L1, totalTokens);
}

EmbeddingsResult EmbeddingsResult::fromJson(const JsonIn &in)
{
    return {in.get<QList<Embedding>>("data"_L1), in.get<QString>("model"_L1), in.get<Usage>("usage"_L1)};
}

void EmbeddingsResult::toJson(JsonOut &out) const
{
    out.put("data"_L1, data);
    out.put("model"_L1, model);
    out.put("usage"_L1, usage);
}

ModelQuery ModelQuery::fromJson(const JsonIn &in)
{
    return {in.get<QString>("model"_L1)};
}

void ModelQuery::toJson(JsonOut &out) const
{
    out.put("model"_L1, model);
}

// Three QString members in a row: only their position ties "owned_by" to ownedBy, so the list must
// stay in the order id, object, owned_by.
ModelResult ModelResult::fromJson(const JsonIn &in)
{
    return {in.get<QString>("id"_L1), in.get<QString>("object"_L1), in.get<QString>("owned_by"_L1)};
}

void ModelResult::toJson(JsonOut &out) const
{
    out.put("id"_L1, id);
    out.put("object"_L1, object);
    out.put("owned_by"_L1, ownedBy);
}

// The list of models comes first because data is declared before object, the reverse of
// EditsResult, where object leads.
ModelsResult ModelsResult::fromJson(const JsonIn &in)
{
    return {in.get<QList<ModelResult>>("data"_L1), in.get<QString>("object"_L1)};
}

void ModelsResult::toJson(JsonOut &out) const
{
    out.put("data"_L1, data);
    out.put("object"_L1, object);
}

// Mixes required and optional reads in declaration order: input sits between model and instruction
// although it may be unset. The last two entries are both optional doubles, so exchanging them
// would compile and silently swap temperature with topP.
EditsQuery EditsQuery::fromJson(const JsonIn &in)
{
    return {in.get<QString>("model"_L1), in.optional<QString>("input"_L1),     in.get<QString>("instruction"_L1),
            in.optional<qint64>("n"_L1), in.optional<double>("temperature"_L1), in.optional<double>("topP"_L1)};
}

void EditsQuery::toJson(JsonOut &out) const
{
    out.put("model"_L1, model);
    out.put("input"_L1, input);
    out.put("instruction"_L1, instruction);
    out.put("n"_L1, n);
    out.put("temperature"_L1, temperature);
    out.put("topP"_L1, topP);
}

EditsResult::Choice EditsResult::Choice::fromJson(const JsonIn &in)
{
    return {in.get<QString>("text"_L1), in.get<qint64>("index"_L1)};
}

void EditsResult::Choice::toJson(JsonOut &out) const
{
    out.put("text"_L1, text);
    out.put("index"_L1, index);
}

// Unlike CompletionsResult this does not go through detail::readAnswer, because the record has no
// id or model and reads usage with get.
EditsResult EditsResult::fromJson(const JsonIn &in)
{
    return {in.get<QString>("object"_L1), in.get<double>("created"_L1), in.get<QList<Choice>>("choices"_L1),
            in.get<Usage>("usage"_L1)};
}

void EditsResult::toJson(JsonOut &out) const
{
    out.put("object"_L1, object);
    out.put("created"_L1, created);
    out.put("choices"_L1, choices);
    out.put("usage"_L1, usage);
}

ImagesQuery ImagesQuery::fromJson(const JsonIn &in)
{
    return {in.get<QString>("prompt"_L1), in.optional<qint64>("n"_L1), in.optional<QString>("size"_L1)};
}

void ImagesQuery::toJson(JsonOut &out) const
{
    out.put("prompt"_L1, prompt);
    out.put("n"_L1, n);
    out.put("size"_L1, size);
}

ImagesResult::URLResult ImagesResult::URLResult::fromJson(const JsonIn &in)
{
    return {in.get<QString>("url"_L1)};
}

void ImagesResult::URLResult::toJson(JsonOut &out) const
{
    out.put("url"_L1, url);
}

ImagesResult ImagesResult::fromJson(const JsonIn &in)
{
    return {in.get<double>("created"_L1), in.get<QList<URLResult>>("data"_L1)};
}

void ImagesResult::toJson(JsonOut &out) const
{
    out.put("created"_L1, created);
    out.put("data"_L1, data);
}

ModerationsQuery ModerationsQuery::fromJson(const JsonIn &in)
{
    return {in.get<QString>("input"_L1), in.optional<QString>("model"_L1)};
}

void ModerationsQuery::toJson(JsonOut &out) const
{
    out.put("input"_L1, input);
    out.put("model"_L1, model);
}

// All seven members have the same type T, so only the position in this list links a key to its
// member. Keys with a slash are plain key names, not paths: "hate/threatening" is looked up as one
// member of this object and lands in hateThreatening.
template <typename T>
ModerationCategories<T> ModerationCategories<T>::fromJson(const JsonIn &in)
{
    return {in.get<T>("hate"_L1),          in.get<T>("hate/threatening"_L1), in.get<T>("self-harm"_L1),
            in.get<T>("sexual"_L1),        in.get<T>("sexual/minors"_L1),    in.get<T>("violence"_L1),
            in.get<T>("violence/graphic"_L1)};
}

template <typename T>
void ModerationCategories<T>::toJson(JsonOut &out) const
{
    out.put("hate"_L1, hate);
    out.put("hate/threatening"_L1, hateThreatening);
    out.put("self-harm"_L1, selfHarm);
    out.put("sexual"_L1, sexual);
    out.put("sexual/minors"_L1, sexualMinors);
    out.put("violence"_L1, violence);
    out.put("violence/graphic"_L1, violenceGraphic);
}

// The member templates are defined in this source file, so other translation units can link only
// the instantiations made here. The flags use bool and the scores use double; using a further T
// elsewhere needs its own line, placed after the definitions above.
template struct ModerationCategories<bool>;
template struct ModerationCategories<double>;

// Reads the same seven keys twice from two sibling objects, once as bool flags under "categories"
// and once as double scores under "category_scores". The overall flagged value is taken from the
// answer, not computed from the flags.
ModerationsResult::CategoryResult ModerationsResult::CategoryResult::fromJson(const JsonIn &in)
{
    return {in.get<Categories>("categories"_L1), in.get<CategoryScores>("category_scores"_L1),
            in.get<bool>("flagged"_L1)};
}

void ModerationsResult::CategoryResult::toJson(JsonOut &out) const
{
    out.put("categories"_L1, categories);
    out.put("category_scores"_L1, categoryScores);
    out.put("flagged"_L1, flagged);
}

ModerationsResult ModerationsResult::fromJson(const JsonIn &in)
{
    return {in.get<QString>("id"_L1), in.get<QString>("model"_L1), in.get<QList<CategoryResult>>("results"_L1)};
}

void ModerationsResult::toJson(JsonOut &out) const
{
    out.put("id"_L1, id);
    out.put("model"_L1, model);
    out.put("results"_L1, results);
}

} // namespace varnolt::chat
