/*
 * Defines the program's persistent settings, with the key and default of each, and the store they
 * are read from. Each accessor owns one static UserSetting, built on the first call and returned
 * by reference, while reads and writes open a fresh store through makeUserDefaults. The key
 * strings are the stored names, so changing one makes earlier saved values unreachable.
 */
#include "core/usersettings.h"

#include "core/language.h"

#include <QLocale>

namespace varnolt {

// The caller owns the returned object; separate objects still see the same settings because the
// scope, organisation and application name are fixed here.
std::unique_ptr<QSettings> makeUserDefaults()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("com.quorvane.varnolt"), QStringLiteral("Varnolt"));
}

QString defaultSourceLanguage(const QStringList &preferredLanguages)
{
    const QString fallback = QStringLiteral("en-US");
    if (preferredLanguages.isEmpty())
        return fallback;
    QString identifier = preferredLanguages.first();
    // System identifiers may use underscores; the shortening below cuts at hyphens only.
    identifier.replace(u'_', u'-');
    // "zh-Hans-CN" -> "zh-Hans" -> "zh": the longest form the language table knows.
    for (;;) {
        // Returns the shortened identifier itself: "de-XY" fails, is cut to "de", and "de" is
        // returned if the table knows it.
        if (Language::fromCode(identifier))
            return identifier;
        const qsizetype dash = identifier.lastIndexOf(u'-');
        // Covers both no hyphen left (-1) and a leading one (0), where cutting would leave an
        // empty code. Each turn shortens the text, so the loop ends.
        if (dash <= 0)
            return fallback;
        identifier.truncate(dash);
    }
}

namespace {

// UserSetting takes a function for its default; this wraps a value that is already known, held by
// copy inside the lambda.
template <typename T>
std::function<T()> constant(T value)
{
    return [value] { return value; };
}

} // namespace

const UserSetting<QString> &UserSettings::localizeSourceLang()
{
    // The system's preference is asked once, when the accessor is first used.
    static const UserSetting<QString> setting(QStringLiteral("localizeSourceLang"),
                                              constant(defaultSourceLanguage(QLocale::system().uiLanguages())));
    return setting;
}

const UserSetting<QString> &UserSettings::moduleKey()
{
    static const UserSetting<QString> setting(QStringLiteral("moduleKey"), constant(QString()));
    return setting;
}

const UserSetting<bool> &UserSettings::autoJoin()
{
    static const UserSetting<bool> setting(QStringLiteral("autoJoin"), constant(true));
    return setting;
}

const UserSetting<QString> &UserSettings::localizeLastSelectedId()
{
    static const UserSetting<QString> setting(QStringLiteral("localizeLastSelectedId"), constant(QString()));
    return setting;
}

const UserSetting<QString> &UserSettings::translateEngine()
{
    static const UserSetting<QString> setting(QStringLiteral("translateEngine"), constant(QStringLiteral("chatGPT")));
    return setting;
}

const UserSetting<QString> &UserSettings::translateModel_v3()
{
    static const UserSetting<QString> setting(QStringLiteral("translateModel_v3"), constant(QStringLiteral("gpt-4")));
    return setting;
}

const UserSetting<QString> &UserSettings::buildInServer()
{
    static const UserSetting<QString> setting(QStringLiteral("buildInServer"), constant(QStringLiteral("default")));
    return setting;
}

// The proxy's address and key and the web site ship empty: no credential lives in the source.
const UserSetting<QString> &UserSettings::buildInAIHost()
{
    static const UserSetting<QString> setting(QStringLiteral("buildInAIHost"), constant(QString()));
    return setting;
}

const UserSetting<QString> &UserSettings::buildInAIPublicKey()
{
    static const UserSetting<QString> setting(QStringLiteral("buildInAIPublicKey"), constant(QString()));
    return setting;
}

const UserSetting<QString> &UserSettings::productWebsite()
{
    static const UserSetting<QString> setting(QStringLiteral("productWebsite"), constant(QString()));
    return setting;
}

} // namespace varnolt
