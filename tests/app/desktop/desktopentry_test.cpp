/*
 * Follows a program path into the autostart entry, the URL scheme's entry and mimeapps.list, and
 * reads the files back from disk. desktopExecArgument quotes a path on the way in and
 * execArguments undoes that independently, so a path has to survive the round trip unchanged. The
 * tests that touch files construct a TempHome before they ask for the XDG directories. Refusals
 * are checked for what they leave behind as well as for their error.
 */
#include "platform/desktop/desktopentry.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace varnolt {
namespace {

// A file that cannot be opened reads as empty, so a missing entry fails a content check; where
// absence itself matters the tests ask QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &contents)
{
    // Everything before the last slash is the directory: "/a/b/c.desktop" makes "/a/b". A fresh
    // home may lack it, and open does not create directories.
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
    // The leading line break ties the match to the start of a line, so a longer key that ends in
    // "Exec" would not pass.
    EXPECT_TRUE(written.contains("\nExec=\"/opt/Varnolt App/varnolt\"\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\nType=Application\n"));

    // An entry the desktop's own settings switched off counts as off.
    writeAll(entry, "[Desktop Entry]\nType=Application\nExec=varnolt\nHidden=true\n");
    EXPECT_FALSE(startsAtLogin());
    // The value of Hidden decides, not the presence of the key.
    writeAll(entry, "[Desktop Entry]\nType=Application\nExec=varnolt\nHidden=false\n");
    EXPECT_TRUE(startsAtLogin());

    // Switching off deletes the entry instead of marking it hidden.
    ASSERT_TRUE(setStartsAtLogin(false, QStringLiteral("varnolt")).has_value());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(startsAtLogin());
    // Switching off what is already off is no failure.
    EXPECT_TRUE(setStartsAtLogin(false, QStringLiteral("varnolt")).has_value());
}

// Folds a refusal into the returned text, so a comparison fails with the reason shown instead of
// reading a value that is not there.
QString execArgument(const QString &argument)
{
    const auto exec = desktopExecArgument(argument);
    return exec ? *exec : QStringLiteral("<refused: %1>").arg(exec.error());
}

// The arguments of an Exec value as a desktop reads them: the string's escapes first, then the
// quoting, then "%%" as a literal percent sign.
QStringList execArguments(const QString &value)
{
    // First pass, string escapes only. A value holding "/a\\$b" in quotes becomes "/a\$b" here,
    // and the quoting pass below then makes it /a$b. In one pass the two layers of backslashes
    // could not be told apart. A lone backslash at the very end is kept as it is.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        const QHash<QChar, QChar> escapes{{u's', u' '}, {u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}, {u'\\', u'\\'}};
        // An unknown escape leaves a null character and a marker in the text, so the comparison
        // with the expected path fails visibly.
        text += escapes.value(next, QChar());
        if (!escapes.contains(next))
            text += QStringLiteral("<bad escape>");
    }
    QStringList arguments;
    QString current;
    // Kept apart from current being empty: a quoted empty string is an argument, while a run of
    // spaces gives none.
    bool inArgument = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            inArgument = true;
            // The loop stops on the closing quote and the outer loop steps over it, so text right
            // after the quote joins the same argument.
            for (++i; i < text.size() && text[i] != u'"'; ++i) {
                // A backslash vanishes only before one of these four characters; before another it
                // stays part of the argument.
                if (text[i] == u'\\' && i + 1 < text.size() && QStringLiteral("\"`$\\").contains(text[i + 1]))
                    ++i;
                current += text[i];
            }
        } else {
            inArgument = true;
            current += c;
        }
    }
    if (inArgument)
        arguments.append(current);
    // A bare "%u" is the placeholder for the address and stays. In a path, "/100%%u/varnolt" turns
    // back into "/100%u/varnolt".
    for (QString &argument : arguments)
        if (argument != u"%u")
            argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

QStringList lines(const QByteArray &contents)
{
    return QString::fromUtf8(contents).split(u'\n', Qt::SkipEmptyParts);
}

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped)
{
    EXPECT_EQ(execArgument(QStringLiteral("/usr/bin/varnolt")), QStringLiteral("/usr/bin/varnolt"));
    EXPECT_EQ(execArgument(QStringLiteral("/a b/varnolt")), QStringLiteral("\"/a b/varnolt\""));
    // Inside quotes `"`, `` ` ``, `$` and `\` take a backslash, which the value escapes again.
    EXPECT_EQ(execArgument(QStringLiteral("/a$b/v\"x")), QStringLiteral("\"/a\\\\$b/v\\\\\"x\""));
    // A percent sign is doubled and also brings the quotes, though the path has no space.
    EXPECT_EQ(execArgument(QStringLiteral("/100%/v")), QStringLiteral("\"/100%%/v\""));
    // A line break is the string escape "\n", inside the quotes: it cannot start a line of its own.
    EXPECT_EQ(execArgument(QStringLiteral("/a\nb/v")), QStringLiteral("\"/a\\nb/v\""));
}

// Whatever the program's path holds, both entries start exactly that program, with one Name and
// one Exec line; a path no entry can hold is refused and nothing is written.
TEST(DesktopEntry, AProgramPathCannotAddLinesToTheEntry)
{
    test::TempHome home;
    const QString scheme = xdgDataHome() + QStringLiteral("/applications/varnolt.desktop");
    const QString autostart = xdgConfigHome() + QStringLiteral("/autostart/varnolt.desktop");
    // The first path carries whole lines of an entry, the second control characters that have
    // string escapes, the third the characters quoting treats specially. Its "%u" is plain text
    // and must not be taken for the placeholder.
    const QString programs[] = {
        QStringLiteral("/opt/x\nName=Evil\nExec=/bin/sh -c evil\n[Desktop Action x]\nExec=/bin/sh/varnolt"),
        QStringLiteral("/t\tab/c\rr/varnolt"),
        QStringLiteral("/a$b/`c`/\"d\"/e\\f/'g'/100%u/varnolt"),
        QStringLiteral("/home/jos\u00e9/Varnolt App/varnolt"),
        QStringLiteral("/usr/bin/varnolt"),
    };
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        ASSERT_TRUE(registerURLScheme(program).has_value());
        ASSERT_TRUE(setStartsAtLogin(true, program).has_value());
        // Only the scheme's entry is handed an address, so only its argument list ends in "%u".
        for (const auto &[path, suffix] : {std::pair(scheme, QStringList{u"%u"_qs}), std::pair(autostart, QStringList{})}) {
            const QStringList written = lines(readAll(path));
            // The filter returns every matching line whole, so one comparison covers both the
            // number of lines and their text.
            EXPECT_EQ(written.filter(QRegularExpression(u"^Name="_qs)), QStringList{u"Name=Varnolt"_qs});
            EXPECT_EQ(written.filter(QRegularExpression(u"^Exec="_qs)).size(), 1) << written.join(u'|').toStdString();
            EXPECT_EQ(written.filter(QRegularExpression(u"^\\["_qs)), QStringList{u"[Desktop Entry]"_qs});
            // execArguments undoes the string escapes itself, so desktopEntryValue has to give the
            // value as it stands in the file. A missing key becomes an empty value, which yields
            // no arguments and fails.
            EXPECT_EQ(execArguments(desktopEntryValue(path, QStringLiteral("Exec")).value_or(QString())),
                      QStringList{program} + suffix);
        }
    }

    // Unlike tab, line break and carriage return, the control characters here have no escape among
    // those execArguments knows. The last path holds half a surrogate pair, which UTF-8 cannot
    // encode.
    const QString refused[] = {
        QStringLiteral("/opt/a\u0001b/varnolt"),
        QStringLiteral("/opt/a\u001b[2J/varnolt"),
        // A name of bytes that are not UTF-8 reaches the program with replacement characters.
        QStringLiteral("/opt/\ufffd\ufffd/varnolt"),
        QStringLiteral("/opt/") + QChar(0xd800) + QStringLiteral("/varnolt"),
    };
    const QString list = xdgConfigHome() + QStringLiteral("/mimeapps.list");
    for (const QString &program : refused) {
        // The accepted paths above left all three files behind; without removing them the checks
        // for absence below would prove nothing.
        QFile::remove(scheme);
        QFile::remove(autostart);
        QFile::remove(list);
        const auto registered = registerURLScheme(program);
        ASSERT_FALSE(registered.has_value());
        EXPECT_TRUE(registered.error().contains(QStringLiteral("cannot be written in a desktop entry")))
            << registered.error().toStdString();
        EXPECT_FALSE(setStartsAtLogin(true, program).has_value());
        EXPECT_FALSE(QFile::exists(scheme));
        // The list must stay unwritten too, or it would name an entry that does not exist as the
        // scheme's handler.
        EXPECT_FALSE(QFile::exists(list));
        EXPECT_FALSE(QFile::exists(autostart));
    }

    // A program without a path (what a program whose name is not UTF-8 is given) names nothing
    // to start: refused, and the registrations made before stay as they were.
    ASSERT_TRUE(registerURLScheme(QStringLiteral("/usr/bin/varnolt")).has_value());
    ASSERT_TRUE(setStartsAtLogin(true, QStringLiteral("/usr/bin/varnolt")).has_value());
    // Taken after a registration that worked, so that "unchanged" means three files with contents
    // and not three missing ones.
    const QByteArray before[] = {readAll(scheme), readAll(list), readAll(autostart)};
    const auto registered = registerURLScheme(QString());
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(), QStringLiteral("the program's own path is not known"));
    EXPECT_FALSE(setStartsAtLogin(true, QString()).has_value());
    EXPECT_EQ(readAll(scheme), before[0]);
    EXPECT_EQ(readAll(list), before[1]);
    EXPECT_EQ(readAll(autostart), before[2]);
    EXPECT_TRUE(startsAtLogin());
}

TEST(DesktopEntry, SchemeRegistrationKeepsTheUsersOtherDefaults)
{
    test::TempHome home;
    const QString list = xdgConfigHome() + QStringLiteral("/mimeapps.list");
    // The old scheme line is indented and has spaces around its equals sign, so it is found only
    // if the key is trimmed. Groups before and after it show whether the rest of the list is left
    // alone.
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
    // The line is replaced where it stands, in the plain form without spaces, and the other bytes
    // keep their order.
    expected.replace("  x-scheme-handler/varnolt = old.desktop\n", "x-scheme-handler/varnolt=varnolt.desktop\n");
    EXPECT_EQ(readAll(list), expected);

    const QByteArray entry = readAll(xdgDataHome() + QStringLiteral("/applications/varnolt.desktop"));
    EXPECT_TRUE(entry.contains("\nExec=/usr/bin/varnolt %u\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/varnolt;\n")) << entry.toStdString();

    // A group without the scheme gets it at its end; a list without the group gets the group.
    writeAll(list, "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na/b=c.desktop;\n");
    ASSERT_TRUE(registerURLScheme(QStringLiteral("/usr/bin/varnolt")).has_value());
    // The new line goes before the blank line that closes the group, so it stays next to the
    // group's other entries.
    EXPECT_EQ(readAll(list), QByteArray("[Default Applications]\ntext/html=firefox.desktop\n"
                                        "x-scheme-handler/varnolt=varnolt.desktop\n\n[Added Associations]\na/b=c.desktop;\n"));
    writeAll(list, "[Added Associations]\na/b=c.desktop;\n");
    ASSERT_TRUE(registerURLScheme(QStringLiteral("/usr/bin/varnolt")).has_value());
    // A group added to a list with contents is set off by a blank line; in a list made from
    // nothing, as below, the header is the first line.
    EXPECT_EQ(readAll(list), QByteArray("[Added Associations]\na/b=c.desktop;\n\n[Default Applications]\n"
                                        "x-scheme-handler/varnolt=varnolt.desktop\n"));
    QFile::remove(list);
    ASSERT_TRUE(registerURLScheme(QStringLiteral("/usr/bin/varnolt")).has_value());
    EXPECT_EQ(readAll(list), QByteArray("[Default Applications]\nx-scheme-handler/varnolt=varnolt.desktop\n"));
}

} // namespace
} // namespace varnolt
