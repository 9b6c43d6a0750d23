/*
 * Reads translation's settings from the user settings and its credentials from the keychain at
 * each call, keeping no copy here. The two credential checks share one helper and need every item
 * of their service to be filled.
 */
#include "translation/translatesettings.h"

#include "core/storage/keys.h"
#include "core/usersettings.h"

namespace varnolt {

namespace {

// An absent item and one stored as an empty string both count as not filled.
bool filled(Keys key)
{
    const std::optional<QString> value = keychain().get(key);
    return value && !value->isEmpty();
}

} // namespace

QString UserTranslateSettings::translateEngine() const
{
    return UserSettings::translateEngine().value();
}

void UserTranslateSettings::setTranslateEngine(const QString &engine)
{
    UserSettings::translateEngine().set(engine);
}

QString UserTranslateSettings::translateModel() const
{
    return UserSettings::translateModel_v3().value();
}

std::optional<QString> UserTranslateSettings::chatAPIKey() const
{
    return keychain().get(Keys::chatAPIKey);
}

bool UserTranslateSettings::hasCloudCredentials() const
{
    return filled(Keys::googleEmail) && filled(Keys::googlePrivateKeyId) && filled(Keys::googlePrivateKey);
}

bool UserTranslateSettings::hasBaiduCredentials() const
{
    return filled(Keys::baiduAppId) && filled(Keys::baiduAppSecret);
}

} // namespace varnolt
