#include "platform/desktop/desktopentry.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace varnolt {
namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(DesktopEntry, StartAtLoginIsTheAutostartEntry)
{
    test::TempHome home;
    const QString entry = xdgConfigHome() + QStringLiteral("/autostart/varnolt.desktop");
    EXPECT_FALSE(startsAtLogin());

    ASSERT_TRUE(setStartsAtLogin(true, QStringLiteral("/opt/Varnolt App/varnolt")).has_value());
    EXPECT_TRUE(startsAtLogin());
    const QByteArray written = readAll(entry);
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\nExec=\"/opt/Varnolt App/varnolt\"\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\nType=Application\n"));

    // An entry the desktop's own settings switched off counts as off.
    writeAll(entry, "[Desktop Entry]\nType=Application\nExec=varnolt\nHidden=true\n");
    EXPECT_FALSE(startsAtLogin());
    writeAll(entry, "[Desktop Entry]\nType=Application\nExec=varnolt\nHidden=false\n");
    EXPECT_TRUE(startsAtLogin());

    ASSERT_TRUE(setStartsAtLogin(false, QStringLiteral("varnolt")).has_value());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(startsAtLogin());
    // Switching off what is already off is no failure.
    EXPECT_TRUE(setStartsAtLogin(false, QStringLiteral("varnolt")).has_value());
}

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped)
{
    EXPECT_EQ(desktopExecArgument(QStringLiteral("/usr/bin/varnolt")), QStringLiteral("/usr/bin/varnolt"));
    EXPECT_EQ(desktopExecArgument(QStringLiteral("/a b/varnolt")), QStringLiteral("\"/a b/varnolt\""));
    // Inside quotes `"`, `` ` ``, `$` and `\` take a backslash, which the value escapes again.
    EXPECT_EQ(desktopExecArgument(QStringLiteral("/a$b/v\"x")), QStringLiteral("\"/a\\\\$b/v\\\\\"x\""));
    EXPECT_EQ(desktopExecArgument(QStringLiteral("/100%/v")), QStringLiteral("\"/100%%/v\""));
}

TEST(DesktopEntry, SchemeRegistrationKeepsTheUsersOtherDefaults)
{
    test::TempHome home;
    const QString list = xdgConfigHome() + QStringLiteral("/mimeapps.list");
    const QByteArray before = "[Added Associations]\n"
                              "text/plain=gedit.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "x-scheme-handler/http=firefox.desktop\n"
                              "  x-scheme-handler/varnolt = old.desktop\n"
                              "text/html=firefox.desktop\n"
                              "\n"
                              "[Removed Associations]\n"
                              "image/png=gimp.desktop;\n";
    writeAll(list, before);

    ASSERT_TRUE(registerURLScheme(QStringLiteral("/usr/bin/varnolt")).has_value());
    QByteArray expected = before;
    expected.replace("  x-scheme-handler/varnolt = old.desktop\n", "x-scheme-handler/varnolt=varnolt.desktop\n");
    EXPECT_EQ(readAll(list), expected);

    const QByteArray entry = readAll(xdgDataHome() + QStringLiteral("/applications/varnolt.desktop"));
    EXPECT_TRUE(entry.contains("\nExec=/usr/bin/varnolt %u\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/varnolt;\n")) << entry.toStdString();

    // A group without the scheme gets it at its end; a list without the group gets the group.
    writeAll(list, "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na/b=c.desktop;\n");
    ASSERT_TRUE(registerURLScheme(QStringLiteral("/usr/bin/varnolt")).has_value());
    EXPECT_EQ(readAll(list), QByteArray("[Default Applications]\ntext/html=firefox.desktop\n"
                                        "x-scheme-handler/varnolt=varnolt.desktop\n\n[Added Associations]\na/b=c.desktop;\n"));
    writeAll(list, "[Added Associations]\na/b=c.desktop;\n");
    ASSERT_TRUE(registerURLScheme(QStringLiteral("/usr/bin/varnolt")).has_value());
    EXPECT_EQ(readAll(list), QByteArray("[Added Associations]\na/b=c.desktop;\n\n[Default Applications]\n"
                                        "x-scheme-handler/varnolt=varnolt.desktop\n"));
    QFile::remove(list);
    ASSERT_TRUE(registerURLScheme(QStringLiteral("/usr/bin/varnolt")).has_value());
    EXPECT_EQ(readAll(list), QByteArray("[Default Applications]\nx-scheme-handler/varnolt=varnolt.desktop\n"));
}

} // namespace
} // namespace varnolt
