#include "platform/fs/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace varnolt;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

} // namespace

TEST(Paths, Components)
{
    EXPECT_EQ(fs::parent(QStringLiteral("/a/b/c.strings")), QStringLiteral("/a/b"));
    EXPECT_EQ(fs::parent(QStringLiteral("/a")), QStringLiteral("/"));
    EXPECT_EQ(fs::join(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(fs::lastComponent(QStringLiteral("/a/en.lproj/")), QStringLiteral("en.lproj"));
    EXPECT_EQ(fs::lastComponentWithoutExtension(QStringLiteral("/p/App.xcodeproj")), QStringLiteral("App"));
    EXPECT_EQ(fs::lastComponentWithoutExtension(QStringLiteral("/p/.hidden")), QStringLiteral(".hidden"));
    EXPECT_EQ(fs::extension(QStringLiteral("/p/Main.storyboard")), QStringLiteral("storyboard"));
    EXPECT_EQ(fs::components(QStringLiteral("/a/b")), (QStringList{QStringLiteral("/"), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(WriteText, FollowsASymbolicLinkAndKeepsTheLink)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.strings"));
    const QString link = dir.filePath(QStringLiteral("link.strings"));
    put(target, "old");
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(fs::writeText(QStringLiteral("\"k\" = \"v\";\n"), link, {dir.path()}));
    EXPECT_EQ(contents(target), QByteArray("\"k\" = \"v\";\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("link.strings"), QStringLiteral("real.strings")}));
}

TEST(WriteText, RefusesTargetsOutsideTheAllowedFolders)
{
    QTemporaryDir project, outside;
    const QString secret = outside.filePath(QStringLiteral("secret.txt"));
    put(secret, "keep");
    const QString link = project.filePath(QStringLiteral("sneaky.strings"));
    ASSERT_TRUE(QFile::link(secret, link));

    // Through a link, and through "..".
    EXPECT_FALSE(fs::writeText(QStringLiteral("x"), link, {project.path()}));
    EXPECT_FALSE(fs::writeText(QStringLiteral("x"), project.path() + QStringLiteral("/../escape.txt"), {project.path()}));
    EXPECT_EQ(contents(secret), QByteArray("keep"));
    EXPECT_EQ(entries(project.path()), QStringList{QStringLiteral("sneaky.strings")});
}

TEST(WriteText, LeavesNoTemporaryFileAfterSuccessOrFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    ASSERT_TRUE(fs::writeText(QStringLiteral("{}"), path));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("a.json")});

    // A target that cannot be created: its folder does not exist.
    auto failed = fs::writeText(QStringLiteral("{}"), dir.filePath(QStringLiteral("missing/b.json")));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.error().message.isEmpty());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("a.json")});

    // A read-only folder: the old content stays whole.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(dir.path()).isWritable()) {
        EXPECT_FALSE(fs::writeText(QStringLiteral("{\"new\":1}"), path));
        EXPECT_EQ(contents(path), QByteArray("{}"));
    }
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("a.json")});
}

TEST(ReadText, DetectsEncodingsAndRoundTrips)
{
    const QString text = QStringLiteral("\"key\" = \"Grüße 😀\";\n");
    struct Case {
        fs::TextEncoding encoding;
        bool bom;
    };
    for (const Case &c : {Case{fs::TextEncoding::utf8, false}, Case{fs::TextEncoding::utf8, true},
                          Case{fs::TextEncoding::utf16LE, true}, Case{fs::TextEncoding::utf16BE, true},
                          Case{fs::TextEncoding::utf16LE, false}, Case{fs::TextEncoding::utf16BE, false}}) {
        const QByteArray bytes = fs::encodeText(text, c.encoding, c.bom);
        auto decoded = fs::decodeText(bytes);
        ASSERT_TRUE(decoded) << int(c.encoding) << c.bom;
        EXPECT_EQ(decoded->text, text);
        EXPECT_EQ(decoded->encoding, c.encoding);
        EXPECT_EQ(decoded->byteOrderMark, c.bom);
        EXPECT_EQ(fs::encodeText(decoded->text, decoded->encoding, decoded->byteOrderMark), bytes);
    }
    EXPECT_FALSE(fs::decodeText(QByteArray("\"k\" = \"\xC3\x28\";")));
}
