#include "platform/fs/files.h"
#include "platform/xcodeproj/xcodeproj.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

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

TEST(WriteText, ReplacesAFileKeepingItsPermissionsAndOtherNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Localizable.strings"));
    const QString other = dir.filePath(QStringLiteral("other.strings"));
    put(path, "\"k\" = \"old\";\n");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    // Larger than one page and not a multiple of it.
    QByteArray bytes;
    for (int k = 0; bytes.size() < 100'000; ++k)
        bytes += "\"key " + QByteArray::number(k) + "\" = \"v\";\n";

    ASSERT_TRUE(fs::writeBytes(bytes, path, {dir.path()}));
    EXPECT_EQ(contents(path), bytes);
    EXPECT_EQ(QFile::permissions(path) & 0x7077, mode & 0x7077);
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("Localizable.strings"), QStringLiteral("other.strings")}));
    EXPECT_EQ(contents(other), QByteArray("\"k\" = \"old\";\n")) << "a hard link keeps the old file";
    // Rewritten again, shorter: nothing of the longer content is left.
    ASSERT_TRUE(fs::writeBytes("x", path, {dir.path()}));
    EXPECT_EQ(contents(path), QByteArray("x"));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, mode & 0x7077);
}

TEST(WriteText, ChecksTheAllowedFoldersHoweverTheyAreWritten)
{
    QTemporaryDir base;
    const QString project = base.filePath(QStringLiteral("project"));
    const QString sibling = base.filePath(QStringLiteral("projectX"));
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/en.lproj")));
    ASSERT_TRUE(QDir().mkpath(sibling));
    const QString linkedProject = base.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(project, linkedProject));
    const QString path = project + QStringLiteral("/en.lproj/a.strings");
    const QString outside = sibling + QStringLiteral("/a.strings");
    put(path, "old");
    put(outside, "keep");
    const QString canonical = QFileInfo(project).canonicalFilePath();
    struct Case {
        QString root;
        bool allowed;
    };
    const Case cases[] = {
        {canonical, true},
        {canonical + QStringLiteral("/"), true},
        {canonical + QStringLiteral("/./en.lproj/.."), true},
        {linkedProject, true},
        {linkedProject + QStringLiteral("/en.lproj"), true},
        {canonical + QStringLiteral("/en.lproj/../../projectX"), false},
        {QFileInfo(sibling).canonicalFilePath(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bool(fs::writeBytes("new", path, {c.root})), c.allowed) << c.root.toStdString();
        EXPECT_EQ(contents(path), c.allowed ? QByteArray("new") : QByteArray("old")) << c.root.toStdString();
        put(path, "old");
    }
    // A root that is a prefix of the target's folder name, but not a folder of it.
    EXPECT_FALSE(fs::writeBytes("new", outside, {canonical}));
    EXPECT_FALSE(fs::writeBytes("new", outside, {linkedProject}));
    EXPECT_EQ(contents(outside), QByteArray("keep"));
}

TEST(Paths, ResolvedFollowsLinksAtAnyStep)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/real/en.lproj")));
    put(root + QStringLiteral("/real/en.lproj/a.strings"), "x");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/folder")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/folder/en.lproj/a.strings"), root + QStringLiteral("/file")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/nowhere/b.strings"), root + QStringLiteral("/dangling")));
    const QString target = root + QStringLiteral("/real/en.lproj/a.strings");
    struct Case {
        QString path, resolved;
    };
    const Case cases[] = {
        {target, target},
        {root + QStringLiteral("/folder/en.lproj/a.strings"), target},
        {root + QStringLiteral("/file"), target},
        {root + QStringLiteral("/folder/en.lproj/../en.lproj/a.strings"), target},
        {root + QStringLiteral("/folder/en.lproj/new.strings"), root + QStringLiteral("/real/en.lproj/new.strings")},
        {root + QStringLiteral("/dangling"), root + QStringLiteral("/nowhere/b.strings")},
        {root + QStringLiteral("/folder"), root + QStringLiteral("/real")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fs::resolved(c.path), c.resolved) << c.path.toStdString();
}

TEST(HoldsBytes, ComparesTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.strings"));
    QByteArray bytes(70'000, 'a');
    bytes += "end";
    put(path, bytes);
    EXPECT_TRUE(fs::holdsBytes(path, bytes));
    EXPECT_FALSE(fs::holdsBytes(path, bytes.chopped(1)));
    EXPECT_FALSE(fs::holdsBytes(path, bytes + "d"));
    QByteArray other = bytes;
    other[65'536] = 'b';
    EXPECT_FALSE(fs::holdsBytes(path, other));
    EXPECT_FALSE(fs::holdsBytes(dir.filePath(QStringLiteral("missing")), QByteArray()));
    EXPECT_FALSE(fs::holdsBytes(dir.path(), QByteArray()));
    put(path, QByteArray());
    EXPECT_TRUE(fs::holdsBytes(path, QByteArray()));
}

// The file is replaced only while it holds what the caller last left in it; what it holds
// otherwise, or a file that leads out of the project, stays as it is.
TEST(ReplaceHeldBytes, ReplacesOnlyWhatStillHoldsTheBytesGiven)
{
    QTemporaryDir project, outside;
    const QByteArray held = "\"k\" = \"old\";\n";
    const QByteArray sameSize = "\"k\" = \"OLD\";\n";
    const QString real = project.filePath(QStringLiteral("real.strings"));
    const QString link = project.filePath(QStringLiteral("link.strings"));
    const QString secret = outside.filePath(QStringLiteral("secret.strings"));
    const QString sneaky = project.filePath(QStringLiteral("sneaky.strings"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(QFile::link(secret, sneaky));
    struct Case {
        const char *name;
        QString path;
        QByteArray before; // what the file holds ("" for no file)
        bool replaced;
        bool fails;
    };
    const Case cases[] = {
        {"still held", real, held, true, false},
        {"through a link", link, held, true, false},
        {"changed, same size", real, sameSize, false, false},
        {"changed, longer", real, held + "x", false, false},
        {"gone", project.filePath(QStringLiteral("gone.strings")), {}, false, false},
        {"outside the project", sneaky, held, false, true},
    };
    // The new bytes whole, or in spans (as a save of a few values writes them).
    for (const bool spans : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (spans ? ", in spans" : ""));
            const QString file = c.path == sneaky ? secret : c.path == link ? real : c.path;
            if (!c.before.isEmpty())
                put(file, c.before);
            const QByteArray piece = "e";
            const auto result = spans ? fs::replaceHeldSpans({QByteArrayView("n"), QByteArrayView(), piece,
                                                              QByteArrayView(held).sliced(0, 1).sliced(1), "w"},
                                                             held, c.path, {project.path()})
                                      : fs::replaceHeldBytes("new", held, c.path, {project.path()});
            EXPECT_EQ(!result, c.fails);
            EXPECT_EQ(result.value_or(false), c.replaced);
            EXPECT_EQ(contents(file), c.replaced ? QByteArray("new") : c.before);
            if (c.path == link) {
                EXPECT_TRUE(QFileInfo(link).isSymLink());
            }
            QFile::remove(file);
        }
    }
    EXPECT_EQ(entries(project.path()), (QStringList{QStringLiteral("link.strings"), QStringLiteral("sneaky.strings")}));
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

// A name of bytes that are not UTF-8 reaches the program as text with replacement characters,
// which names no file: a read or write through it says so instead of "No such file".
TEST(Paths, ANameThatIsNotUtf8IsSaidToBeUnrepresentable)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkdir((root + "/\xff\xfe").constData(), 0700), 0);
    // QTemporaryDir removes by names it decodes, and this one decodes to no file.
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray *)> removeFolder(
        &root, [](const QByteArray *path) { std::filesystem::remove_all((*path + "/\xff\xfe").toStdString()); });
    {
        QFile file(QFile::decodeName(root) + QStringLiteral("/plain"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::rename((root + "/plain").constData(), (root + "/\xff\xfe/project.pbxproj").constData()), 0);
    const QString damaged = QFile::decodeName(root + "/\xff\xfe/project.pbxproj");
    ASSERT_TRUE(damaged.contains(QChar::ReplacementCharacter));

    // A name that really holds the replacement character is an ordinary name.
    const QString genuine = dir.filePath(QStringLiteral("\ufffd\ufffd-real"));
    ASSERT_TRUE(QDir().mkpath(genuine));
    ASSERT_TRUE(fs::writeText(QStringLiteral("x"), genuine + QStringLiteral("/a.txt")).has_value());

    const struct {
        const char *name;
        QString path;
        bool unrepresentable;
    } cases[] = {
        {"file in a folder that is not UTF-8", damaged, true},
        {"missing file in that folder", QFile::decodeName(root + "/\xff\xfe/other"), true},
        {"that folder itself", QFile::decodeName(root + "/\xff\xfe"), true},
        {"missing file of a plain folder", dir.filePath(QStringLiteral("missing")), false},
        {"missing file in a folder named with the replacement character", genuine + QStringLiteral("/missing"), false},
        {"missing name with the replacement character", dir.filePath(QStringLiteral("\ufffd")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::cannotBeRepresented(c.path), c.unrepresentable);
        const auto read = fs::readBytes(c.path);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message.contains(QStringLiteral("cannot be represented")), c.unrepresentable)
            << read.error().message.toStdString();
    }
    const auto written = fs::writeText(QStringLiteral("x"), damaged);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().message.contains(QStringLiteral("cannot be represented"))) << written.error().message.toStdString();
    EXPECT_EQ(fs::readBytes(genuine + QStringLiteral("/a.txt")).value_or(QByteArray()), "x");

    // What the readers report, an Xcode project's among them.
    const auto project = xcodeproj::XcodeProject::open(QFile::decodeName(root + "/\xff\xfe"));
    ASSERT_FALSE(project.has_value());
    EXPECT_TRUE(project.error().message().contains(QStringLiteral("cannot be represented")))
        << project.error().message().toStdString();
}

namespace {

// Installs a replace hook for one test.
struct ReplaceHook {
    explicit ReplaceHook(std::function<void(const QString &)> hook) { fs::setBeforeReplaceHook(std::move(hook)); }
    ~ReplaceHook() { fs::setBeforeReplaceHook({}); }
};

} // namespace

// A save killed between naming its temporary file and the rename leaves it beside the file; the
// next save of that file removes it, and nothing else that merely looks alike.
TEST(WriteText, RemovesItsOwnLeftoverOfTheSameFileAtItsNextSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Localizable.strings"));
    put(path, "\"k\" = \"old\";\n");
    const QStringList kept = {
        QStringLiteral(".Localizable.strings.varnolt-ab"),      // not six letters
        QStringLiteral(".Localizable.strings.varnolt-ab_d12"),  // not letters
        QStringLiteral(".Other.strings.varnolt-abc123"),        // another file's
        QStringLiteral("Localizable.strings.abc123"),           // another program's
        QStringLiteral("Localizable.strings~"),
    };
    for (const QString &name : kept)
        put(dir.filePath(name), "theirs");
    put(dir.filePath(QStringLiteral(".Localizable.strings.varnolt-Ab3xZ9")), "\"k\" = \"half-saved\";\n");
    // A folder of that name is nobody's leftover file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".Localizable.strings.varnolt-folder")));

    ASSERT_TRUE(fs::writeBytes("\"k\" = \"new\";\n", path, {dir.path()}));
    QStringList expected = kept;
    expected << QStringLiteral(".Localizable.strings.varnolt-folder") << QStringLiteral("Localizable.strings");
    expected.sort();
    QStringList found = entries(dir.path());
    found.sort();
    EXPECT_EQ(found, expected);
    for (const QString &name : kept)
        EXPECT_EQ(contents(dir.filePath(name)), QByteArray("theirs")) << name.toStdString();

    // The temporary name seen while a replace runs is the recognisable one.
    QStringList during;
    {
        ReplaceHook hook([&](const QString &) { during = entries(dir.path()); });
        ASSERT_TRUE(fs::writeBytes("\"k\" = \"newer\";\n", path, {dir.path()}));
    }
    for (const QString &name : expected)
        during.removeAll(name);
    ASSERT_EQ(during.size(), 1);
    EXPECT_TRUE(during.first().startsWith(QStringLiteral(".Localizable.strings.varnolt-")));
    EXPECT_EQ(during.first().size(), QStringLiteral(".Localizable.strings.varnolt-").size() + 6);
}

// The folder checked is the folder written: swapped for a link to somewhere outside the project
// after the check, the write still lands in the folder that was checked, and the file outside
// stays as it was. So does a delete.
TEST(WriteText, AFolderSwappedForALinkAfterTheCheckIsNotWrittenThrough)
{
    QTemporaryDir project, outside;
    const QString folder = project.filePath(QStringLiteral("en.lproj"));
    const QString moved = project.filePath(QStringLiteral("moved.lproj"));
    ASSERT_TRUE(QDir(project.path()).mkdir(QStringLiteral("en.lproj")));
    const QString path = fs::join(folder, QStringLiteral("Localizable.strings"));
    const QString secret = outside.filePath(QStringLiteral("Localizable.strings"));
    put(path, "ours");
    put(secret, "secret");
    auto swap = [&](const QString &) {
        ASSERT_TRUE(QDir().rename(folder, moved));
        ASSERT_TRUE(QFile::link(outside.path(), folder));
    };
    {
        ReplaceHook hook(swap);
        ASSERT_TRUE(fs::writeBytes("new", path, {project.path()}));
    }
    EXPECT_EQ(contents(secret), QByteArray("secret"));
    EXPECT_EQ(contents(fs::join(moved, QStringLiteral("Localizable.strings"))), QByteArray("new"));
    EXPECT_EQ(entries(outside.path()), QStringList{QStringLiteral("Localizable.strings")});

    // Now the link stands at the path: a write through it is refused, a delete too.
    EXPECT_FALSE(fs::writeBytes("new", path, {project.path()}));
    EXPECT_FALSE(fs::removeFile(path, {project.path()}));
    EXPECT_EQ(contents(secret), QByteArray("secret"));
}

// Changes made by someone else while a replace runs, at the moment just before its rename: the
// file keeps them and the caller learns what it found.
TEST(ReplaceIfUnchanged, LeavesAFileChangedJustBeforeTheRename)
{
    const QByteArray held = "\"hello\" = \"Hello\";\n";
    struct Case {
        const char *name;
        bool existsBefore;
        std::function<void(const QString &)> outside; // at the moment before the rename
        fs::Replace outcome;
        QByteArray after; // "" for no file
    };
    const Case cases[] = {
        {"untouched", true, [](const QString &) {}, fs::Replace::written, "new"},
        {"rewritten in place", true, [](const QString &p) { put(p, "\"hello\" = \"Hallo\";\n"); },
         fs::Replace::changed, "\"hello\" = \"Hallo\";\n"},
        {"replaced by the same bytes", true,
         [&](const QString &p) {
             put(p + QStringLiteral(".tmp"), held);
             QFile::remove(p);
             QFile::rename(p + QStringLiteral(".tmp"), p);
         },
         fs::Replace::changed, held},
        {"deleted", true, [](const QString &p) { QFile::remove(p); }, fs::Replace::missing, ""},
        {"made while nothing was there", false, [](const QString &p) { put(p, "theirs"); }, fs::Replace::changed,
         "theirs"},
        {"still nothing there", false, [](const QString &) {}, fs::Replace::written, "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Localizable.strings"));
        if (c.existsBefore)
            put(path, held);
        std::optional<QByteArrayView> expected;
        if (c.existsBefore)
            expected = QByteArrayView(held);
        std::expected<fs::Replace, fs::FileError> result;
        {
            ReplaceHook hook(c.outside);
            result = fs::replaceIfUnchanged("new", expected, path, {dir.path()});
        }
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(*result, c.outcome);
        EXPECT_EQ(QFileInfo::exists(path), !c.after.isEmpty());
        EXPECT_EQ(contents(path), c.after);
        // Nothing of ours is left beside it.
        EXPECT_EQ(entries(dir.path()), c.after.isEmpty() ? QStringList() : QStringList{QStringLiteral("Localizable.strings")});
    }

    // Changed before the replace began: found all the same, with nothing left behind.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Localizable.strings"));
    put(path, "theirs");
    const auto result = fs::replaceIfUnchanged("new", QByteArrayView(held), path, {dir.path()});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, fs::Replace::changed);
    EXPECT_EQ(contents(path), QByteArray("theirs"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Localizable.strings")});
}
