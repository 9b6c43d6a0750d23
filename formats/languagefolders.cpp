#include "formats/languagefolders.h"

#include "text/uitext.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace varnolt::languagefolders {

std::optional<Language> baseLanguage(const QString &tag, QChar separator)
{
    const QStringList parts = tag.split(separator);
    if (parts.size() < 2 || parts.first().isEmpty())
        return std::nullopt;
    // Only a language the table has under exactly that code: "zh" alone is an Android form of
    // Chinese (PRC), which says nothing of a "zh-SG".
    const std::optional<Language> language = Language::fromCode(parts.first());
    if (!language || language->code() != parts.first())
        return std::nullopt;
    return language;
}

QString separatorForm(const QString &name)
{
    if (name.contains(u'_'))
        return QStringLiteral("_");
    if (name.contains(u'-'))
        return QStringLiteral("-");
    return {};
}

FolderLanguage jsonFolderLanguage(const QString &name)
{
    FolderLanguage result;
    result.name = name;
    result.form = separatorForm(name);
    result.exact = Language::fromCode(name);
    const QString hyphenated = QString(name).replace(u'_', u'-');
    if (!result.exact && hyphenated != name)
        result.exact = Language::fromCode(hyphenated);
    // A language subtag and further subtags: "nb-NO", "pt_AO", "sr-Latn", "es_419".
    static const QRegularExpression tag(QStringLiteral("^[a-z]{2,3}(-[A-Za-z0-9]{2,8})+$"));
    if (!result.exact && tag.match(hyphenated).hasMatch())
        result.base = baseLanguage(hyphenated);
    return result;
}

namespace {

/// How many of `voters` write each form: the folders naming a language other than `language`.
QHash<QString, int> formVotes(const QList<FolderLanguage> &voters, Language language)
{
    QHash<QString, int> votes;
    for (const FolderLanguage &voter : voters) {
        const std::optional<Language> named = voter.exact ? voter.exact : voter.base;
        if (named && *named != language && !voter.form.isEmpty())
            ++votes[voter.form];
    }
    return votes;
}

/// Of `pool` (indexes into `folders`, all of one language), the one read.
qsizetype chosen(const QList<FolderLanguage> &folders, const QList<qsizetype> &pool, const QHash<QString, int> &votes)
{
    for (qsizetype i : pool) {
        if (folders[i].isDefault)
            return i;
    }
    int best = 0;
    for (qsizetype i : pool)
        best = std::max(best, votes.value(folders[i].form));
    qsizetype pick = -1;
    for (qsizetype i : pool) {
        if (votes.value(folders[i].form) != best)
            continue;
        // Byte order, not the locale's: the same choice on every machine.
        if (pick < 0 || folders[i].name.toUtf8() < folders[pick].name.toUtf8())
            pick = i;
    }
    return pick;
}

} // namespace

QList<FolderReading> resolve(const QList<FolderLanguage> &folders, const std::optional<QList<FolderLanguage>> &voters)
{
    // The language each folder stands for, exactly or by falling back, in order of appearance.
    QList<Language> order;
    QHash<Language, QList<qsizetype>> exact;
    QHash<Language, QList<qsizetype>> fallback;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const std::optional<Language> language = folders[i].exact ? folders[i].exact : folders[i].base;
        if (!language)
            continue;
        if (!exact.contains(*language) && !fallback.contains(*language))
            order.append(*language);
        (folders[i].exact ? exact : fallback)[*language].append(i);
    }
    const QList<FolderLanguage> &voting = voters ? *voters : folders;
    QList<FolderReading> readings(folders.size());
    for (const Language &language : std::as_const(order)) {
        const QList<qsizetype> exacts = exact.value(language);
        const QList<qsizetype> fallbacks = fallback.value(language);
        const QList<qsizetype> &pool = exacts.isEmpty() ? fallbacks : exacts;
        const QHash<QString, int> votes = pool.size() > 1 ? formVotes(voting, language) : QHash<QString, int>();
        const qsizetype read = chosen(folders, pool, votes);
        for (qsizetype i : exacts + fallbacks) {
            if (i == read) {
                readings[i].language = language;
            } else {
                readings[i].repeats = language;
                readings[i].readInstead = read;
            }
        }
    }
    return readings;
}

qsizetype folderOfNewLanguage(Language language, const QList<FolderLanguage> &existing,
                              const QList<FolderLanguage> &candidates, const std::optional<QList<FolderLanguage>> &voters)
{
    const QList<FolderReading> now = resolve(existing, voters);
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (now[i].language == language)
            return i;
    }
    // A new folder takes the form most of the project's folders use, as a scan would read it;
    // without a majority, the format's own (the first).
    const QHash<QString, int> votes = formVotes(voters.value_or(existing), language);
    qsizetype best = 0;
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        if (votes.value(candidates[i].form) > votes.value(candidates[best].form))
            best = i;
    }
    return existing.size() + best;
}

QString unrecognisedFoldersMessage(const QStringList &folders)
{
    return UIText::format(u"language_folders_unrecognised", folders.join(QStringLiteral(", ")));
}

namespace {

// The pairs of a line of folders left out: each with the one read in its place, so that
// nobody reads the pair the wrong way round.
QString leftOutPairs(const QList<RepeatedLanguageFolder> &folders)
{
    QStringList pairs;
    for (const RepeatedLanguageFolder &folder : folders) {
        const QString read = folder.readName.isEmpty() ? folder.language.code() : folder.readName;
        pairs.append(UIText::format(u"language_folder_left_out", folder.name) + QStringLiteral(", ")
                     + UIText::format(u"language_folder_is_read", read));
    }
    return pairs.join(QStringLiteral("; "));
}

} // namespace

QString repeatedFoldersMessage(const QList<RepeatedLanguageFolder> &folders)
{
    QList<RepeatedLanguageFolder> repeats;
    QList<RepeatedLanguageFolder> readAsBase;
    for (const RepeatedLanguageFolder &folder : folders)
        (folder.fallsBack ? readAsBase : repeats).append(folder);
    QStringList lines;
    if (!repeats.isEmpty())
        lines.append(UIText::format(u"language_folders_repeated", leftOutPairs(repeats)));
    if (!readAsBase.isEmpty())
        lines.append(UIText::format(u"language_folders_read_as_another", leftOutPairs(readAsBase)));
    return lines.join(u'\n');
}

QString scanWarning(const QStringList &unrecognised, const QList<RepeatedLanguageFolder> &repeated,
                    const QStringList &others)
{
    QStringList lines;
    if (!unrecognised.isEmpty())
        lines.append(unrecognisedFoldersMessage(unrecognised));
    if (!repeated.isEmpty())
        lines.append(repeatedFoldersMessage(repeated));
    lines.append(others);
    return lines.join(u'\n');
}

} // namespace varnolt::languagefolders
