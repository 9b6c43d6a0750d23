#include "formats/languagefolders.h"

#include "text/uitext.h"

#include <QRegularExpression>
#include <QSet>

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

FolderLanguage jsonFolderLanguage(const QString &name)
{
    FolderLanguage result;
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

QList<std::optional<Language>> resolve(const QList<FolderLanguage> &folders)
{
    QSet<Language> taken;
    for (const FolderLanguage &folder : folders) {
        if (folder.exact)
            taken.insert(*folder.exact);
    }
    QList<std::optional<Language>> languages;
    languages.reserve(folders.size());
    for (const FolderLanguage &folder : folders) {
        if (folder.exact) {
            languages.append(folder.exact);
        } else if (folder.base && !taken.contains(*folder.base)) {
            // Two folders in one language would be two columns of one code.
            taken.insert(*folder.base);
            languages.append(folder.base);
        } else {
            languages.append(std::nullopt);
        }
    }
    return languages;
}

QString unrecognisedFoldersMessage(const QStringList &folders)
{
    return UIText::format(u"language_folders_unrecognised", folders.join(QStringLiteral(", ")));
}

} // namespace varnolt::languagefolders
