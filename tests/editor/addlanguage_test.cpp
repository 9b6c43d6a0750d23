// Adding a language where a file already is, in one session, through the view model and the real
// writers of each kind: the file is kept and read before its column shows, its first save edits it
// in place, and a file made new starts with empty cells, whatever a removed language left in the
// rows.

#include "editor/editorfixture.h"

#include "core/filenotreaderror.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <QDir>
#include <QHash>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

struct AddCase {
    const char *name;
    const char *fixture;
    LocalizeProjectType type;
    /// ios: the project file; android, json: the resource folders. Relative to the copy.
    QStringList paths;
    QString group;
    /// The group's resource folder ends with this (two groups of one name).
    QString parent;
    Language language;
    /// The language is removed first and then added back (a folder a scan left out stays).
    bool removeFirst = false;
    /// A file put where the language's file goes, relative to the copy: before the project is
    /// scanned (a file the project does not reference), or after its rows were read.
    QString planted;
    QByteArray plantedBytes;
    bool plantAfterRead = false;
    /// Where the language's file is afterwards, and what its column shows (every other cell is
    /// empty).
    QString path;
    QHash<QString, QString> shown;
    /// The cell edited, and whether its edit is one line of the file.
    QString edited;
    bool oneLine = true;
};

const QList<AddCase> &addCases()
{
    static const QList<AddCase> cases{
        {"Xcode variant group, a file the project does not reference", "editor/Shop", LocalizeProjectType::ios,
         {u"Shop.xcodeproj"_s}, u"Localizable.strings"_s, {}, Language::french(), false,
         u"App/fr.lproj/Localizable.strings"_s,
         "/* Title of the cart screen */\n\"cart_title\" = \"Panier\";\n\n\"checkout\" = \"Payer\";\n\n"
         "\"Banana\" = \"Banane\";\n\"apple\" = \"Pomme\";\n\"only_de\" = \"Seulement\";\n",
         false, u"App/fr.lproj/Localizable.strings"_s,
         {{u"cart_title"_s, u"Panier"_s}, {u"checkout"_s, u"Payer"_s}, {u"Banana"_s, u"Banane"_s},
          {u"apple"_s, u"Pomme"_s}, {u"only_de"_s, u"Seulement"_s}},
         u"apple"_s},
        {"Xcode synchronized folder, a file made after the scan", "xcode/Tiny", LocalizeProjectType::ios,
         {u"Tiny.xcodeproj"_s}, u"InfoPlist.strings"_s, u"Synced"_s, Language::german(), false,
         u"Synced/de.lproj/InfoPlist.strings"_s, "/* Name */\n\"CFBundleDisplayName\" = \"Winzig\";\n", true,
         u"Synced/de.lproj/InfoPlist.strings"_s, {{u"CFBundleDisplayName"_s, u"Winzig"_s}}, u"CFBundleDisplayName"_s},
        {"Android, a file made after the scan", "android/roundtrip", LocalizeProjectType::xml, {u"res"_s},
         u"strings"_s, {}, Language::spanish(), false, u"res/values-es/strings.xml"_s,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n    <!-- Shown on the start screen -->\n"
         "    <string name=\"greeting\">Hola</string>\n    <string name=\"title\">Título</string>\n</resources>\n",
         true, u"res/values-es/strings.xml"_s, {{u"greeting"_s, u"Hola"_s}, {u"title"_s, u"Título"_s}}, u"title"_s},
        {"JSON, a file made after the scan", "json/roundtrip", LocalizeProjectType::json, {u"."_s}, u"common"_s, {},
         Language::spanish(), false, u"es/common.json"_s,
         "{\n    \"title\": \"Título\",\n    \"menu\": {\n        \"open\": \"Abrir\"\n    }\n}\n", true,
         u"es/common.json"_s, {{u"title"_s, u"Título"_s}, {u"menu.open"_s, u"Abrir"_s}}, u"menu.open"_s},
        {"Android pair: the read folder removed, the left-out one read when added back", "android/repeated",
         LocalizeProjectType::xml, {u"res"_s}, u"strings"_s, {}, Language::portugueseBrazil(), true, {}, {}, false,
         u"res/values-b+pt+BR/strings.xml"_s, {{u"a"_s, u"Sim (B)"_s}, {u"b"_s, u"Não (B)"_s}}, u"b"_s},
        {"JSON pair: the read folder removed, the left-out one read when added back", "json/repeated",
         LocalizeProjectType::json, {u"."_s}, u"common"_s, {}, Language::portugueseBrazil(), true, {}, {}, false,
         u"pt-BR/common.json"_s, {{u"a"_s, u"Sim (A)"_s}, {u"b"_s, u"Não (A)"_s}}, u"a"_s},
        {"JSON, a file made new after a removal starts empty", "json/roundtrip", LocalizeProjectType::json, {u"."_s},
         u"common"_s, {}, Language::french(), true, {}, {}, false, u"fr/common.json"_s, {}, u"title"_s, false},
        {"Android, a file made new after a removal starts empty", "android/roundtrip", LocalizeProjectType::xml,
         {u"res"_s}, u"strings"_s, {}, Language::french(), true, {}, {}, false, u"res/values-fr/strings.xml"_s, {},
         u"title"_s, false},
    };
    return cases;
}

QString cellText(const FileValueSet &row, Language language)
{
    const FileLineValuePtr value = valueFor(row.values, language);
    return value ? value->value : QString();
}

/// How many lines of `before` and `after` differ once their common start and end are set aside.
std::pair<qsizetype, qsizetype> changedLines(const QByteArray &before, const QByteArray &after)
{
    const QList<QByteArray> a = before.split('\n');
    const QList<QByteArray> b = after.split('\n');
    qsizetype start = 0;
    while (start < a.size() && start < b.size() && a[start] == b[start])
        ++start;
    qsizetype end = 0;
    while (end < a.size() - start && end < b.size() - start && a[a.size() - 1 - end] == b[b.size() - 1 - end])
        ++end;
    return {a.size() - start - end, b.size() - start - end};
}

class AddLanguage : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddLanguage, TheFileThereIsReadAndEditedInPlace)
{
    const AddCase &c = GetParam();
    EditorFixture fx(QString::fromUtf8(c.fixture));
    fx.installViewModel(20);
    LocalizeViewModel &vm = *fx.viewModel;
    const QString root = fx.root();
    auto plant = [&] { ASSERT_TRUE(writeFileBytes(root + u'/' + c.planted, c.plantedBytes)); };
    if (!c.planted.isEmpty() && !c.plantAfterRead)
        plant();

    QList<LocalizePath> paths;
    std::optional<QString> xcodeproj;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (c.type == LocalizeProjectType::ios)
        xcodeproj = root + u'/' + c.paths.first();
    else {
        for (const QString &folder : c.paths)
            paths.append(LocalizePath(QDir::cleanPath(root + u'/' + folder), id));
    }
    vm.appendProject(std::make_shared<LocalizeProject>(id, u"Project"_s, c.type, xcodeproj, root, paths,
                                                       Language::english()));
    FileGroupPtr group;
    for (const FileGroupPtr &g : vm.fileGroups(vm.selectProj.value())) {
        if (!group && g->name == c.group && g->parentName.endsWith(c.parent))
            group = g;
    }
    ASSERT_TRUE(group) << c.group.toStdString();
    vm.setSelectGroup(group);
    ASSERT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); }));
    if (!c.planted.isEmpty() && c.plantAfterRead)
        plant();

    auto change = [&](bool add) {
        std::optional<std::expected<void, Error>> result;
        auto done = [&](const std::expected<void, Error> &r) { result = r; };
        if (add)
            vm.addLanguage(c.language, done);
        else
            vm.removeLanguage(c.language, done);
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result && *result;
    };
    if (c.removeFirst) {
        ASSERT_TRUE(change(false));
    }
    ASSERT_TRUE(change(true));

    const FilePtr file = group->file(c.language);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->path, root + u'/' + c.path);
    const QByteArray asRead = readFileBytes(file->path);
    if (!c.planted.isEmpty()) {
        EXPECT_EQ(asRead, c.plantedBytes) << "the file there is kept as it was";
    }
    // The column holds what the file holds, nothing a removed language left in the rows.
    FileValueSetPtr edited;
    for (const FileValueSetPtr &row : std::as_const(group->valueSets)) {
        EXPECT_EQ(cellText(*row, c.language), c.shown.value(row->key)) << row->key.toStdString();
        if (row->key == c.edited)
            edited = row;
    }
    ASSERT_TRUE(edited);

    // The first save edits the file in place: one line of it, nothing else of the project.
    const QMap<QString, QByteArray> tree = fileTree(root);
    const QString before = cellText(*edited, c.language);
    ASSERT_TRUE(vm.setValue(u"Edited"_s, edited, c.language.code()).isApplied());
    ASSERT_TRUE(vm.flushPendingSavesBlocking());
    const QByteArray after = readFileBytes(file->path);
    EXPECT_TRUE(after.contains("Edited")) << after.toStdString();
    if (c.oneLine) {
        const auto [removed, added] = changedLines(asRead, after);
        EXPECT_EQ(removed, 1) << after.toStdString();
        EXPECT_EQ(added, 1) << after.toStdString();
    }
    QMap<QString, QByteArray> expected = tree;
    expected.insert(c.path, after);
    EXPECT_EQ(fileTree(root), expected);

    // Taken back: the bytes as read.
    ASSERT_TRUE(vm.setValue(before, edited, c.language.code()).isApplied());
    ASSERT_TRUE(vm.flushPendingSavesBlocking());
    EXPECT_EQ(readFileBytes(file->path).toStdString(), asRead.toStdString());
    EXPECT_EQ(fileTree(root), tree);
    // No save was refused or failed on the way (a file read-only from the start says so again
    // when its group is read again: that is no failure).
    for (const Error &error : fx.ui->shownErrors()) {
        if (errorAs<FileSaveError>(error) || errorAs<FileNotReadError>(error))
            ADD_FAILURE() << "shown: " << error->message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EachKind, AddLanguage, ::testing::ValuesIn(addCases()),
                         [](const ::testing::TestParamInfo<AddCase> &info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });

} // namespace
