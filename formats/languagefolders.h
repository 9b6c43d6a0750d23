#pragma once

#include "core/language.h"
#include "core/localfileio.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// Reading the languages of a resource folder's language folders (Android, JSON, Xcode .lproj):
/// folder names are written as the project's tools write them, which is not always a code of the
/// table, and two names may stand for one language.
namespace varnolt::languagefolders {

/// What one folder name says of its language.
struct FolderLanguage {
    /// The language the name stands for exactly, as a code, Android form or alias.
    std::optional<Language> exact;
    /// For a region or script form the table lacks ("nb-NO", "b+uz+Latn"): the language of its
    /// first subtag, when the table has that language under exactly that code.
    std::optional<Language> base;
    /// The name as written: of two names of one language that nothing else tells apart, the
    /// first in byte order is read.
    QString name;
    /// How the name writes a region or script ("-", "_", Android's "-r" or "b+"); empty when it
    /// writes neither. Of two names of one language, the form most other folders use is read.
    QString form;
    /// Android's default "values" folder: always the one read of its language.
    bool isDefault = false;
};

/// How a folder is read beside the other folders of its project.
struct FolderReading {
    /// The language it is read as; none when it is left out.
    std::optional<Language> language;
    /// Left out because another folder is read as this language: the folder repeats it.
    std::optional<Language> repeats;
    /// For a repeat: the index of the folder read as the language instead.
    qsizetype readInstead = -1;
};

/// The language of a tag whose first subtag is a language code of the table ("nb" of "nb-NO");
/// none for a bare code or a first subtag the table lacks. `separator` splits the subtags.
std::optional<Language> baseLanguage(const QString &tag, QChar separator = u'-');

/// The form of a name written with "-" or "_" between its subtags ("pt_BR": "_").
QString separatorForm(const QString &name);

/// The language of a JSON language folder's name (less extension), or of an Xcode region (a
/// ".lproj" folder's name less extension, a variant-group child's name): the name as a code,
/// else the name with "_" read as "-" ("pt_BR" is "pt-BR"); a region form the table lacks gives
/// `base` ("el_GR": Greek).
FolderLanguage jsonFolderLanguage(const QString &name);

/// How each folder of a project is read, in the order given: one folder per language, so that
/// no file is ever written with values read from another. Of the folders that name one
/// language, the default folder is read; else one that names it exactly before a region form
/// that falls back to it; else the one whose form most of `voters` (the project's other
/// language folders) use; else the first by byte order of names. A fallback form is read only
/// when no folder names its language exactly. `voters` defaults to `folders`.
QList<FolderReading> resolve(const QList<FolderLanguage> &folders,
                             const std::optional<QList<FolderLanguage>> &voters = std::nullopt);

/// Where a language added to a resource folder is read from, chosen as a scan reads folders:
/// a folder of `existing` (the resource folder's language folders on disk now) that resolve()
/// reads as `language`, whose files are then kept and read, never written over; else the name
/// of `candidates` (the names the language can be written as, each naming it exactly, the
/// format's own first) whose form most of `voters` (default `existing`) use, as a scan votes,
/// the first without a majority. The index counts `existing` first, then `candidates`;
/// `candidates` must not be empty.
qsizetype folderOfNewLanguage(Language language, const QList<FolderLanguage> &existing,
                              const QList<FolderLanguage> &candidates,
                              const std::optional<QList<FolderLanguage>> &voters = std::nullopt);

/// The user-facing line that lists folders whose language the table lacks, which are not read
/// ("Language folders not read, as their language is not one Varnolt offers: ca_ES, ua").
QString unrecognisedFoldersMessage(const QStringList &folders);

/// The user-facing lines that list folders left out as another folder is read as their
/// language, each with the folder read instead: one for a second spelling or alias of the
/// language ("Language folders that repeat a language: pt_BR left out, pt-BR is read"), one
/// for a region or script form read as its base language ("Language folders read as another
/// folder's language: values-ar-rLY left out, values-ar is read").
QString repeatedFoldersMessage(const QList<RepeatedLanguageFolder> &folders);

/// What a scan tells the user of its language folders: a line for those not read, the lines of
/// those left out, then `others` (ProjectScan::warnings); empty when there is nothing to tell.
QString scanWarning(const QStringList &unrecognised, const QList<RepeatedLanguageFolder> &repeated,
                    const QStringList &others = {});

} // namespace varnolt::languagefolders
