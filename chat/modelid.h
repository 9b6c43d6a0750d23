/*
 * Holds model ids as shared string constants and groups some of them into three ready-made lists.
 * The constants are inline, so the source files that include this header share one object for each
 * id. The lists are built from the constants above them, so an id must be declared before a list
 * that uses it. Nothing here checks an id or ties a list to a query.
 */
#pragma once

#include <QList>
#include <QString>

namespace varnolt::chat::ModelID {

// Model ids the client knows by name; queries take any id as plain text.
inline const QString gpt4 = QStringLiteral("gpt-4");
// A suffix is part of the id. Comparing "gpt-4-0314" with gpt4 gives false, so code that must
// treat both alike has to test for both.
inline const QString gpt4_0314 = QStringLiteral("gpt-4-0314");
inline const QString gpt4_0613 = QStringLiteral("gpt-4-0613");
inline const QString gpt4_32k = QStringLiteral("gpt-4-32k");
inline const QString gpt4_32k_0314 = QStringLiteral("gpt-4-32k-0314");
inline const QString gpt4_32k_0613 = QStringLiteral("gpt-4-32k-0613");
inline const QString gpt3_5Turbo = QStringLiteral("gpt-3.5-turbo");
inline const QString gpt3_5Turbo_0301 = QStringLiteral("gpt-3.5-turbo-0301");
inline const QString gpt3_5Turbo_0613 = QStringLiteral("gpt-3.5-turbo-0613");
inline const QString gpt3_5Turbo_16k = QStringLiteral("gpt-3.5-turbo-16k");
inline const QString gpt3_5Turbo_16k_0613 = QStringLiteral("gpt-3.5-turbo-16k-0613");
inline const QString textDavinci_003 = QStringLiteral("text-davinci-003");
inline const QString textDavinci_002 = QStringLiteral("text-davinci-002");
inline const QString textCurie_001 = QStringLiteral("text-curie-001");
inline const QString textBabbage_001 = QStringLiteral("text-babbage-001");
inline const QString textAda_001 = QStringLiteral("text-ada-001");
inline const QString textDavinci_001 = QStringLiteral("text-davinci-001");
inline const QString codeDavinciEdit_001 = QStringLiteral("code-davinci-edit-001");
inline const QString whisper_1 = QStringLiteral("whisper-1");
inline const QString davinci = QStringLiteral("davinci");
inline const QString curie = QStringLiteral("curie");
inline const QString babbage = QStringLiteral("babbage");
inline const QString ada = QStringLiteral("ada");
inline const QString textEmbeddingAda_002 = QStringLiteral("text-embedding-ada-002");
inline const QString textSearchAdaDoc_001 = QStringLiteral("text-search-ada-doc-001");
inline const QString textSearchBabbageDoc_001 = QStringLiteral("text-search-babbage-doc-001");
inline const QString textSearchBabbageQuery_001 = QStringLiteral("text-search-babbage-query-001");
inline const QString textModerationStable = QStringLiteral("text-moderation-stable");
inline const QString textModerationLatest = QStringLiteral("text-moderation-latest");
inline const QString textModeration_001 = QStringLiteral("text-moderation-001");
// From here on the ids carry a prefix and a slash. "openai/gpt-4" and "gpt-4" are different
// strings and can't stand in for each other in a comparison or a lookup.
inline const QString openAIGpt3_5Turbo = QStringLiteral("openai/gpt-3.5-turbo");
inline const QString openAIGpt3_5Turbo_16k = QStringLiteral("openai/gpt-3.5-turbo-16k");
inline const QString openAIGpt4 = QStringLiteral("openai/gpt-4");
inline const QString openAIGpt4_32k = QStringLiteral("openai/gpt-4-32k");
inline const QString anthropicClaude2 = QStringLiteral("anthropic/claude-2");
inline const QString anthropicClaudeInstantV1 = QStringLiteral("anthropic/claude-instant-v1");
inline const QString metaLlama2_70bChat = QStringLiteral("meta-llama/llama-2-70b-chat");

// Contains the seven prefixed ids declared above. The list is written out by hand, so a new
// prefixed constant doesn't appear in it until it is added here too.
inline const QList<QString> prefixedModels{openAIGpt3_5Turbo, openAIGpt3_5Turbo_16k, openAIGpt4, openAIGpt4_32k,
                                           anthropicClaude2,  anthropicClaudeInstantV1, metaLlama2_70bChat};
// Three entries of prefixedModels. Nothing enforces that relation, so an id removed there has to
// be removed here as well.
inline const QList<QString> prefixedModelsSubset{openAIGpt4, openAIGpt4_32k, anthropicClaude2};
// The ids without a prefix whose "openai/" forms are the first four entries of prefixedModels.
inline const QList<QString> unprefixedModelsSubset{gpt3_5Turbo, gpt3_5Turbo_16k, gpt4, gpt4_32k};

} // namespace varnolt::chat::ModelID
