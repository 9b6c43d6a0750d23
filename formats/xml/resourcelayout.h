#pragma once

#include "core/language.h"
#include "formats/languagefolders.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

/// Where an Android project keeps its string resources: "values" and "values-" + qualifier
/// folders inside each res folder.
namespace varnolt::resources {

/// Whether a res folder entry named `folderName` is a language folder by its name alone: its
/// name less extension begins with "values".
bool isValuesEntry(const QString &folderName);

/// The language of a language folder: "values" (less extension) is `projectLanguage`; any
/// other qualifier (the name with every "values-" removed) is parsed as a language code in
/// Android's forms ("fr", "pt-rBR", "b+es+419", "zh-rCN") or a legacy code ("in", "iw", "ji").
/// Qualifiers that name no language of the table (night, land, v28, nb-rNO) give none.
std::optional<Language> languageOfFolder(const QString &folderName, std::optional<Language> projectLanguage);

/// What a folder's name says of its language: `exact` as languageOfFolder gives it; for a
/// language qualifier whose region or script the table lacks ("nb-rNO", "b+uz+Latn"), `base`
/// is the language of its language subtag.
languagefolders::FolderLanguage folderLanguage(const QString &folderName, std::optional<Language> projectLanguage);

/// True for a qualifier that looks like a language or region (so a folder that has it but
/// names no known language deserves a warning), false for other resource qualifiers.
bool looksLikeLanguageQualifier(const QString &folderName);

/// Pre-scan of a file: true when its UTF-8 text holds a "string", "plurals" or "string-array"
/// start tag anywhere (letter case ignored), whatever lines the element spans.
bool containsStringResources(QByteArrayView bytes);

} // namespace varnolt::resources
