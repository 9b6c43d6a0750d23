#pragma once

#include "core/language.h"
#include "core/localizable.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnolt {

/// The language a group's values are translated and added from. The setting's language when
/// the group has it; else the group's language closest to it by subtags ("en-US" finds "en",
/// "zh-Hans-CN" finds "zh-Hans"); else the project's development language when the group has
/// it; else the setting's language as it stands (none when it names no language).
/// `settingCode` is read as a code, with "_" taken for "-" as system locales write it.
std::optional<Language> resolveSourceLanguage(const QList<Language> &groupLanguages, const QString &settingCode,
                                              std::optional<Language> developmentLanguage);

class LocalizeViewModel;

/// The source language of `group` in the editor: resolveSourceLanguage over its languages, the
/// setting "localizeSourceLang" and the development language of the project that holds it.
/// Without a group, the setting's language. Main thread.
std::optional<Language> sourceLanguage(const LocalizeViewModel &viewModel, const FileGroupPtr &group);
/// Its code; the setting's text as it stands when it names no language.
QString sourceLanguageCode(const LocalizeViewModel &viewModel, const FileGroupPtr &group);

} // namespace varnolt
