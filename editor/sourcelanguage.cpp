/*
 * Picks the language a group's values are translated from. sourceLanguage looks up the project
 * that holds the group and passes its development language, the group's languages and the setting
 * to resolveSourceLanguage, which decides from its arguments alone. sourceLanguageCode turns the
 * result into text.
 */
#include "editor/sourcelanguage.h"

#include "editor/localizeviewmodel.h"

#include <QStringList>

namespace varnolt {

namespace {

// How many leading subtags two codes share ("zh-Hans-CN" and "zh-Hans": 2).
int sharedSubtags(const QStringList &a, const QString &code)
{
    const QStringList b = code.split(u'-');
    int shared = 0;
    // Stops at the first difference: "zh-Hans-CN" and "zh-Hant-CN" share 1, although their last
    // subtags match too.
    while (shared < a.size() && shared < b.size() && a[shared] == b[shared])
        ++shared;
    return shared;
}

} // namespace

std::optional<Language> resolveSourceLanguage(const QList<Language> &groupLanguages, const QString &settingCode,
                                              std::optional<Language> developmentLanguage)
{
    const QString hyphenated = QString(settingCode).replace(u'_', u'-');
    std::optional<Language> setting = Language::fromCode(settingCode);
    if (!setting)
        setting = Language::fromCode(hyphenated);
    if (setting && groupLanguages.contains(*setting))
        return setting;

    // The same base language; the one sharing most subtags, then the first in code order.
    const QStringList wanted = (setting ? setting->code() : hyphenated).split(u'-');
    std::optional<Language> closest;
    int best = 0;
    for (const Language language : groupLanguages) {
        const int shared = sharedSubtags(wanted, language.code());
        // A language sharing nothing is never taken, since best starts at 0. For "pt", both
        // "pt-PT" and "pt-BR" share 1, and the tie goes to "pt-BR" whichever is listed first.
        if (shared > best || (shared == best && shared > 0 && closest && language < *closest)) {
            best = shared;
            closest = language;
        }
    }
    if (closest)
        return closest;

    if (developmentLanguage && groupLanguages.contains(*developmentLanguage))
        return developmentLanguage;
    // This may be a language the group does not have, so callers cannot assume that the group
    // holds values in it.
    return setting;
}

std::optional<Language> sourceLanguage(const LocalizeViewModel &viewModel, const FileGroupPtr &group)
{
    const QString setting = viewModel.settings().localizeSourceLang();
    if (!group)
        return resolveSourceLanguage({}, setting, std::nullopt);
    // The selected project holds the group nearly always; the others are looked through after.
    LocalizeProjectPtr owner;
    // The selected project may be null, which the loop skips; meeting it again in the full list
    // does no harm.
    QList<LocalizeProjectPtr> candidates{viewModel.selectProj.value()};
    candidates.append(viewModel.projects.value());
    for (const LocalizeProjectPtr &project : std::as_const(candidates)) {
        if (project && project->fileGroups().contains(group)) {
            owner = project;
            break;
        }
    }
    return resolveSourceLanguage(group->languages(), setting, owner ? owner->developmentLanguage() : std::nullopt);
}

QString sourceLanguageCode(const LocalizeViewModel &viewModel, const FileGroupPtr &group)
{
    const std::optional<Language> language = sourceLanguage(viewModel, group);
    return language ? language->code() : viewModel.settings().localizeSourceLang();
}

} // namespace varnolt
