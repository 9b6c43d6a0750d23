/*
 * Passes the editor's two settings straight through to UserSettings and keeps no copy, so a read
 * asks UserSettings each time instead of returning a value remembered here.
 */
#include "editor/editorstores.h"

#include "core/usersettings.h"

namespace varnolt {

QString UserEditorSettings::localizeLastSelectedId() const
{
    return UserSettings::localizeLastSelectedId().value();
}

void UserEditorSettings::setLocalizeLastSelectedId(const QString &digest)
{
    UserSettings::localizeLastSelectedId().set(digest);
}

QString UserEditorSettings::localizeSourceLang() const
{
    return UserSettings::localizeSourceLang().value();
}

void UserEditorSettings::setLocalizeSourceLang(const QString &code)
{
    UserSettings::localizeSourceLang().set(code);
}

} // namespace varnolt
