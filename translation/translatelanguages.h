#pragma once

#include "core/language.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnolt {

/// The engine a translation runs on, by its name in the setting "translateEngine".
enum class TranslateEngine { google = 0, baidu = 1, chatGPT = 2 };

/// "google", "baidu" or "chatGPT".
QString rawValue(TranslateEngine engine);
/// The engine a setting names, by exact comparison; any other text means the chat model.
TranslateEngine translateEngineFromSetting(const QString &setting);
/// Where the settings window sets an engine up: pane "account", at the engine's tab
/// ("account/chat", "account/baidu", "account/google").
QString settingsPane(TranslateEngine engine);

/// The chat models translation can use (setting "translateModel_v3").
namespace OpenAIModel {

enum class GPT3 { gpt3_5Turbo, gpt3_5Turbo_16k, gpt4, gpt4_1106, gpt4_preview };
enum class Codex { davinci, cushman };
enum class Feature { davinci };

/// Every model in case order.
const QList<GPT3> &allGPT3();
QString rawValue(GPT3 model);
QString rawValue(Codex model);
QString rawValue(Feature model);
/// Exact, case-sensitive comparison; any other text gives none.
std::optional<GPT3> gpt3FromRawValue(const QString &text);
std::optional<Codex> codexFromRawValue(const QString &text);
std::optional<Feature> featureFromRawValue(const QString &text);
/// Characters of source text one batch may hold.
int batchLimit(GPT3 model);
/// The limit for a stored model name; a name outside the five gets the limit of "gpt-4".
int batchLimit(const QString &modelName);

} // namespace OpenAIModel

/// The size limit of the cloud service and Baidu, in characters.
inline constexpr int kWebServiceBatchLimit = 3500;

/// The code the chat engine serves a language under, or "none".
QString chatCode(Language language);
/// The code of the cloud translation service, or "none".
QString googleCode(Language language);
/// The code of Baidu Translate, or "none".
QString baiduCode(Language language);

/// The languages an engine cannot serve, in table order.
QList<Language> chatUnsupportedLanguages();
QList<Language> googleUnsupportedLanguages();
QList<Language> baiduUnsupportedLanguages();
QList<Language> unsupportedLanguages(TranslateEngine engine);

} // namespace varnolt
