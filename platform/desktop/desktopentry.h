#pragma once

#include <QString>

#include <expected>
#include <optional>

namespace varnolt {

/// The user's XDG folders: the environment's value when it is an absolute path, else the
/// freedesktop default under HOME (~/.config, ~/.local/share, ~/.local/state).
QString xdgConfigHome();
QString xdgDataHome();
QString xdgStateHome();

/// The value of `key` in the main group ("[Desktop Entry]") of the desktop entry at `path`;
/// none when the file cannot be read or has no such key.
std::optional<QString> desktopEntryValue(const QString &path, const QString &key);

/// One argument of a desktop entry's Exec line, quoted when it needs to be and escaped as the
/// desktop entry format requires; refused (with the reason) when an entry cannot hold it: a
/// name that was not UTF-8, or a control character other than a line break, tab or carriage
/// return.
std::expected<QString, QString> desktopExecArgument(const QString &argument);

/// Start at login: the XDG autostart entry "$XDG_CONFIG_HOME/autostart/varnolt.desktop".
/// On while the entry exists and is not marked `Hidden=true`.
bool startsAtLogin();
/// Writes the entry, starting `program`, or removes it. A program an entry cannot name (an empty
/// path among them) is refused, and what was there is kept.
std::expected<void, QString> setStartsAtLogin(bool on, const QString &program);

/// Registers `program` as the handler of "varnolt://" links: the entry
/// "$XDG_DATA_HOME/applications/varnolt.desktop" (`Exec=<program> %u`) and, in
/// "$XDG_CONFIG_HOME/mimeapps.list", the default for "x-scheme-handler/varnolt"; every other
/// line of that file stays as it was. A program an entry cannot name (an empty path among them)
/// is refused, and nothing is written.
std::expected<void, QString> registerURLScheme(const QString &program);

} // namespace varnolt
