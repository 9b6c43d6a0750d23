#pragma once

#include "core/language.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// Reading the languages of a resource folder's language folders (Android, JSON): folder names
/// are written as the project's tools write them, which is not always a code of the table.
namespace varnolt::languagefolders {

/// What one folder name says of its language.
struct FolderLanguage {
    /// The language the name stands for exactly, as a code, Android form or alias.
    std::optional<Language> exact;
    /// For a region or script form the table lacks ("nb-NO", "b+uz+Latn"): the language of its
    /// first subtag, when the table has that language under exactly that code.
    std::optional<Language> base;
};

/// The language of a tag whose first subtag is a language code of the table ("nb" of "nb-NO");
/// none for a bare code or a first subtag the table lacks. `separator` splits the subtags.
std::optional<Language> baseLanguage(const QString &tag, QChar separator = u'-');

/// The language of a JSON language folder's name (less extension): the name as a code, else the
/// name with "_" read as "-" ("pt_BR" is "pt-BR"); a region form the table lacks gives `base`.
FolderLanguage jsonFolderLanguage(const QString &name);

/// The language of each folder of one resource folder, in the order given: every exact one
/// keeps its language; a folder with only a base language takes it when no other folder of the
/// list already is that language (exact ones first, then earlier ones of the list). None: the
/// folder names no language.
QList<std::optional<Language>> resolve(const QList<FolderLanguage> &folders);

/// The user-facing line that lists folders naming no language ("Language folders that name no
/// language: ca_ES, ua").
QString unrecognisedFoldersMessage(const QStringList &folders);

} // namespace varnolt::languagefolders
