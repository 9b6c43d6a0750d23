// A String Catalog cell whose language holds the row's entry in another shape (plural or device
// forms beside a plain value, or the reverse) takes no value: the rule of read-only cells says
// why, and typing, Add Key and a rename are refused by it, so no localization is ever written
// holding both shapes. The cells beside them stay editable.

#include "editorfixture.h"

#include "core/extraskeys.h"
#include "formats/catalog/stringcatalog.h"
#include "support/catalogtext.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString cellText(const FileValueSet &row, Language language)
{
    const FileLineValuePtr value = valueFor(row.values, language);
    return value ? value->value : QString();
}

// Every localization of the catalog, nested forms included, holds one shape: a unit, a plural
// map or a device map. Empty when so, else the first entry that does not.
QString mixedShape(const QString &path)
{
    const auto catalog = StringCatalog::fromFile(path);
    if (!catalog)
        return u"the catalog does not decode"_s;
    std::function<bool(const StringLocalization &)> single = [&](const StringLocalization &localization) {
        const bool plural = localization.variations && localization.variations->plural;
        const bool device = localization.variations && localization.variations->device;
        if (int(localization.stringUnit.has_value()) + int(plural) + int(device) > 1)
            return false;
        auto formsSingle = [&](const auto &map) {
            return std::all_of(map.wrappedValue.begin(), map.wrappedValue.end(),
                               [&](const auto &form) { return single(form.second); });
        };
        return (!plural || formsSingle(*localization.variations->plural))
            && (!device || formsSingle(*localization.variations->device));
    };
    for (const auto &[key, entry] : catalog->strings) {
        if (!entry.localizations)
            continue;
        for (const auto &[language, localization] : entry.localizations->wrappedValue) {
            if (!single(localization))
                return key + u" in "_s + language;
        }
    }
    return {};
}

} // namespace

TEST(CatalogShapes, CellsBesideAnotherShapeAreRefusedWithTheirReason)
{
    EditorFixture fx(u"editor/Shapes"_s);
    auto vm = fx.installViewModel(20);
    const FileGroupPtr group = fx.open(u"Catalog.xcstrings"_s);
    ASSERT_TRUE(group);
    const QString path = fx.root() + u"/App/Catalog.xcstrings"_s;
    const Language de = *Language::fromCode(u"de"_s), ko = *Language::fromCode(u"ko"_s);
    const FileValueSetPtr plain = EditorFixture::row(group, u"items %lld"_s);
    const FileValueSetPtr one = EditorFixture::row(group, u"items %lld.one"_s);
    ASSERT_TRUE(plain && one);

    // The reason names how the language holds the entry and the rows to edit instead.
    const struct {
        FileValueSetPtr row;
        Language language;
        QString reason;
    } refused[] = {
        {plain, de, de.localizedName() + u" holds this entry as plural forms: edit its rows \u2026one, \u2026other"_s},
        {one, ko, ko.localizedName() + u" holds this entry as one plain value: edit its row items %lld"_s},
        {EditorFixture::row(group, u"photos.one"_s), de,
         de.localizedName() + u" holds this entry as device forms: edit its rows \u2026iphone, \u2026mac"_s},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.row->key.toStdString() + " in " + c.language.code().toStdString());
        const Error why = vm->readOnlyCell(group, *c.row, c.language.code());
        ASSERT_TRUE(why);
        EXPECT_EQ(why->message(), c.reason);
        const EditResult typed = vm->setValue(u"Neu"_s, c.row, c.language.code());
        EXPECT_TRUE(typed.isRefused());
        EXPECT_FALSE(valueFor(c.row->values, c.language));
    }
    // The cells of the entry's own shape take values.
    EXPECT_FALSE(vm->readOnlyCell(group, *plain, u"ko"_s));
    EXPECT_FALSE(vm->readOnlyCell(group, *EditorFixture::row(group, u"greeting"_s), u"ko"_s));
    EXPECT_TRUE(vm->setValue(u"%lld St\u00fcck"_s, one, u"de"_s).isApplied());

    // Add Key under the key of an entry that German holds as device forms adds nothing.
    auto added = std::make_shared<FileValueSet>(u"photos"_s);
    added->setValue(u"Fotos"_s, de);
    const qsizetype rows = group->valueSets.size();
    EXPECT_TRUE(vm->addValueSets({added}).isRefused());
    EXPECT_EQ(group->valueSets.size(), rows);
    // Nor does a plain row renamed there take its German value along.
    EXPECT_TRUE(vm->setValue(u"photos"_s, EditorFixture::row(group, u"greeting"_s), u"key"_s).isRefused());

    // Add Key says why (the table's refusals are said by the table).
    ASSERT_EQ(fx.ui->shownErrors().size(), 1);
    EXPECT_TRUE(fx.ui->shownErrors().first()->message().contains(u"device forms"_s));
    ASSERT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_EQ(fx.ui->shownErrors().size(), 1); // the save went through
    const QByteArray text = readBytes(path);
    EXPECT_TRUE(text.contains("%lld St\xc3\xbc" "ck"));
    EXPECT_FALSE(text.contains("Neu"));
    EXPECT_EQ(mixedShape(path), QString());
}

namespace {

// German's plural forms of "items %lld" and Korean's plain value, as the fixture writes them.
const QByteArray germanForms = R"x("de" : {
          "variations" : {
            "plural" : {
              "one" : {
                "stringUnit" : {
                  "state" : "translated",
                  "value" : "%lld Artikel"
                }
              },
              "other" : {
                "stringUnit" : {
                  "state" : "translated",
                  "value" : "%lld Artikel"
                }
              }
            }
          }
        },
        "en" : {
          "variations")x";
const QByteArray germanPlain = R"x("de" : {
          "stringUnit" : {
            "state" : "translated",
            "value" : "%lld Artikel (extern)"
          }
        },
        "en" : {
          "variations")x";
const QByteArray koreanPlain = R"x("ko" : {
          "stringUnit" : {
            "state" : "translated",
            "value" : "%lld개 항목"
          }
        })x";
const QByteArray koreanForms = R"x("ko" : {
          "variations" : {
            "plural" : {
              "one" : {
                "stringUnit" : {
                  "state" : "translated",
                  "value" : "%lld개 (extern)"
                }
              },
              "other" : {
                "stringUnit" : {
                  "state" : "translated",
                  "value" : "%lld개 (extern)"
                }
              }
            }
          }
        })x";

// The Shapes catalog open in a view model, with the keys the user is asked about.
struct OpenCatalog {
    EditorFixture fx{u"editor/Shapes"_s};
    std::shared_ptr<LocalizeViewModel> vm = fx.installViewModel(20);
    FileGroupPtr group = fx.open(u"Catalog.xcstrings"_s);
    QString path = fx.root() + u"/App/Catalog.xcstrings"_s;
    QStringList asked;

    OpenCatalog()
    {
        QObject::connect(vm.get(), &LocalizeViewModel::saveConflictFound,
                         [this](const QString &, const QString &, const QStringList &keys) { asked += keys; });
    }
    FileValueSetPtr row(const QString &key) const { return EditorFixture::row(group, key); }
};

} // namespace

// Another program gives an entry another shape in one language (as Xcode's "Vary by plural"
// does, and back) while the table holds edits: the save writes the other entry's edit, asks
// about a cell of that entry the user edited, and the rows show the file's shape after it. The
// answer is kept: the user's value (over that shape) or the file's.
TEST(CatalogShapes, AnotherProgramsShapeChangeIsAnOutsideChange)
{
    const Language en = Language::english(), de = Language::german(), ko = *Language::fromCode(u"ko"_s);
    const struct {
        const char *name;
        QByteArray from, to;
        Language language;
        QString editedRow;   // the cell of the entry the user types into, in `language`
        QString fileRow;     // a row the file holds the entry in now
        QString fileValue;
        QString goneRow;     // a row the file no longer holds it in
        QString mine;        // the file's text once the user keeps their value
    } cases[] = {
        {"plain to plural", koreanPlain, koreanForms, ko, u"items %lld"_s, u"items %lld.one"_s, u"%lld개 (extern)"_s,
         u"items %lld"_s, u"\"value\" : \"%lld개 수정\""_s},
        {"plural to plain", germanForms, germanPlain, de, u"items %lld.other"_s, u"items %lld"_s,
         u"%lld Artikel (extern)"_s, u"items %lld.one"_s, u"\"value\" : \"%lld St\u00fcck\""_s},
    };
    for (const auto &c : cases) {
        for (const int answer : {-1, 0, 1}) { // not edited; the file's taken; the user's kept
            SCOPED_TRACE(std::string(c.name) + (answer < 0 ? ", entry not edited" : answer ? ", keep mine" : ", take the file's"));
            OpenCatalog open;
            ASSERT_TRUE(open.group);
            auto &[fx, vm, group, path, asked] = open;
            const QString typed = c.language == ko ? u"%lld개 수정"_s : u"%lld St\u00fcck"_s;

            ASSERT_TRUE(vm->setValue(u"Hello there"_s, EditorFixture::row(group, u"greeting"_s), en.code()).isApplied());
            if (answer >= 0) {
                ASSERT_TRUE(vm->setValue(typed, EditorFixture::row(group, c.editedRow), c.language.code()).isApplied());
            }
            QByteArray bytes = readBytes(path);
            ASSERT_TRUE(bytes.contains(c.from));
            bytes.replace(c.from, c.to);
            ASSERT_TRUE(writeFileBytes(path, bytes));
            // Written but for the edit that waits on the user's answer.
            EXPECT_EQ(vm->flushPendingSavesBlocking(), answer < 0);

            // The other entry's edit is written, the other program's shape kept, nothing refused.
            QByteArray text = readBytes(path);
            EXPECT_TRUE(text.contains("Hello there"));
            EXPECT_TRUE(text.contains(c.to)) << text.toStdString();
            EXPECT_TRUE(fx.ui->shownErrors().isEmpty()) << fx.ui->shownErrors().first()->message().toStdString();
            EXPECT_EQ(asked, answer >= 0 ? QStringList{c.editedRow} : QStringList{});
            // The rows show the file's shape: its forms, and the gone place empty and read-only.
            EXPECT_EQ(cellText(*EditorFixture::row(group, c.fileRow), c.language), c.fileValue);
            if (answer < 0 || c.goneRow != c.editedRow) {
                EXPECT_EQ(cellText(*EditorFixture::row(group, c.goneRow), c.language), QString());
                EXPECT_TRUE(vm->readOnlyCell(group, *EditorFixture::row(group, c.goneRow), c.language.code()));
            }
            EXPECT_FALSE(vm->readOnlyCell(group, *EditorFixture::row(group, c.fileRow), c.language.code()));
            if (answer < 0)
                continue;

            EXPECT_TRUE(vm->isConflicted(EditorFixture::row(group, c.editedRow)->uuid, c.language));
            vm->resolveConflicts(group->file(c.language)->uuid, answer == 1);
            ASSERT_TRUE(vm->flushPendingSavesBlocking());
            EXPECT_FALSE(vm->hasHeldSaves());
            EXPECT_TRUE(fx.ui->shownErrors().isEmpty()) << fx.ui->shownErrors().first()->message().toStdString();
            text = readBytes(path);
            EXPECT_EQ(text.contains(c.to), answer == 0) << text.toStdString();
            EXPECT_EQ(text.contains(c.mine.toUtf8()), answer == 1) << text.toStdString();
            EXPECT_EQ(mixedShape(path), QString());
        }
    }
}

// Shapes a read takes that no row shows, without another program: the cell that would be
// written beside them is read-only with its reason, and the save goes through.
TEST(CatalogShapes, ShapesNoRowShowsMakeTheirCellReadOnly)
{
    EditorFixture fx(u"editor/Shapes"_s);
    const QString path = fx.root() + u"/App/Catalog.xcstrings"_s;
    ASSERT_TRUE(writeFileBytes(path, readBytes(QStringLiteral(VARNOLT_FIXTURES "/catalog/OddShapes.xcstrings"))));
    auto vm = fx.installViewModel(20);
    const FileGroupPtr group = fx.open(u"Catalog.xcstrings"_s);
    ASSERT_TRUE(group);
    const Language de = Language::german();
    for (const QString &key : {u"empty map"_s, u"no units %lld"_s}) {
        SCOPED_TRACE(key.toStdString());
        const Error why = vm->readOnlyCell(group, *EditorFixture::row(group, key), de.code());
        ASSERT_TRUE(why);
        EXPECT_EQ(why->message(), de.localizedName() + u" holds this entry as plural forms"_s);
        EXPECT_TRUE(vm->setValue(u"Neu"_s, EditorFixture::row(group, key), de.code()).isRefused());
    }
    // A form beside a plain unit a read does not take is written and read back.
    ASSERT_TRUE(vm->setValue(u"%lld Akte"_s, EditorFixture::row(group, u"unit beside %lld.one"_s), de.code()).isApplied());
    ASSERT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_TRUE(fx.ui->shownErrors().isEmpty()) << fx.ui->shownErrors().first()->message().toStdString();
    EXPECT_TRUE(readBytes(path).contains("%lld Akte"));
    EXPECT_FALSE(readBytes(path).contains("Neu"));
}

// A source value emptied and saved reads as its key; taken back, it is no change of another
// program's when a save finds the file changed elsewhere.
TEST(CatalogShapes, AnEmptiedSourceFormTakenBackIsNoOutsideChange)
{
    OpenCatalog open;
    ASSERT_TRUE(open.group);
    auto &[fx, vm, group, path, asked] = open;
    const FileValueSetPtr one = EditorFixture::row(group, u"items %lld.one"_s);
    const QString en = Language::english().code();
    ASSERT_TRUE(vm->setValue(QString(), one, en).isApplied());
    ASSERT_TRUE(vm->flushPendingSavesBlocking());
    ASSERT_TRUE(vm->setValue(u"%lld item"_s, one, en).isApplied());
    QByteArray bytes = readBytes(path);
    ASSERT_TRUE(bytes.contains("\"Hallo\""));
    bytes.replace("\"Hallo\"", "\"Hallo (extern)\"");
    ASSERT_TRUE(writeFileBytes(path, bytes));
    ASSERT_TRUE(vm->flushPendingSavesBlocking());

    EXPECT_TRUE(asked.isEmpty()) << asked.join(u", "_s).toStdString();
    EXPECT_FALSE(vm->hasHeldSaves());
    const QByteArray text = readBytes(path);
    EXPECT_TRUE(text.contains("\"Hallo (extern)\""));
    EXPECT_TRUE(text.contains("\"%lld item\""));
    EXPECT_EQ(cellText(*one, Language::english()), u"%lld item"_s);
}

// The plain row of an entry removed, a Korean form of it typed and emptied again: the emptied
// cell holds no shape, so the plain row can be put back, and the file is as read, without an
// empty Korean object left where the form was.
TEST(CatalogShapes, AFormTypedAndEmptiedWhereAPlainRowWasRemovedLetsItBack)
{
    OpenCatalog c;
    ASSERT_TRUE(c.group);
    const QByteArray asRead = readBytes(c.path);
    const FileValueSetPtr plain = c.row(u"items %lld"_s), one = c.row(u"items %lld.one"_s);
    ASSERT_TRUE(plain && one);
    for (const bool saveBetween : {true, false}) {
        SCOPED_TRACE(saveBetween ? "saved after each step" : "the form never written");
        ASSERT_TRUE(c.vm->removeValueSets({plain}).isApplied());
        ASSERT_TRUE(c.vm->flushPendingSavesBlocking());
        ASSERT_TRUE(c.vm->setValue(u"%lld개"_s, one, u"ko"_s).isApplied());
        if (saveBetween) {
            ASSERT_TRUE(c.vm->flushPendingSavesBlocking());
        }
        ASSERT_TRUE(c.vm->setValue(QString(), one, u"ko"_s).isApplied());
        if (saveBetween) {
            ASSERT_TRUE(c.vm->flushPendingSavesBlocking());
        }
        ASSERT_TRUE(c.vm->addValueSets({plain}).isApplied());
        ASSERT_TRUE(c.vm->flushPendingSavesBlocking());
        EXPECT_EQ(readBytes(c.path).toStdString(), asRead.toStdString());
        EXPECT_TRUE(c.asked.isEmpty());
        EXPECT_TRUE(c.fx.ui->shownErrors().isEmpty());
    }
}

// A row removed and saved, then another program writes its entry back with a value of its own,
// and the user goes on editing: the file keeps the other program's entry, and the table shows
// it, as a fresh read would.
TEST(CatalogShapes, AnEntryAnotherProgramWritesBackAfterItsRowWasRemovedIsKeptAndShown)
{
    OpenCatalog c;
    ASSERT_TRUE(c.group);
    const QByteArray asRead = readBytes(c.path);
    ASSERT_TRUE(c.vm->removeValueSets({c.row(u"greeting"_s)}).isApplied());
    ASSERT_TRUE(c.vm->flushPendingSavesBlocking());
    ASSERT_FALSE(readBytes(c.path).contains("Hallo"));
    QByteArray theirs = asRead;
    theirs.replace("\"Hallo\"", "\"Servus\"");
    ASSERT_TRUE(writeFileBytes(c.path, theirs));
    ASSERT_TRUE(c.vm->setValue(u"%lld Stück"_s, c.row(u"items %lld.one"_s), u"de"_s).isApplied());
    ASSERT_TRUE(c.vm->flushPendingSavesBlocking());
    ASSERT_TRUE(runUntil([&] { return !c.vm->isLoadingValueSets.value(); }, 5000));
    const QByteArray now = readBytes(c.path);
    EXPECT_TRUE(now.contains("\"Servus\"")) << now.toStdString();
    EXPECT_TRUE(now.contains("%lld Stück"));
    const FileValueSetPtr greeting = c.row(u"greeting"_s);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(cellText(*greeting, *Language::fromCode(u"de"_s)), u"Servus"_s);
    EXPECT_TRUE(c.asked.isEmpty());
}

namespace {

QJsonObject unit(const QString &value)
{
    return catalogUnit(value);
}
QJsonObject forms(const QString &one, const QString &other)
{
    return catalogPluralForms({{u"one"_s, one}, {u"other"_s, other}});
}

// The small catalog project: "greeting" plain in English and German, "items" plural forms in both.
struct SmallCatalog {
    QJsonObject root{{u"sourceLanguage"_s, u"en"_s}, {u"version"_s, u"1.0"_s}};
    QJsonObject strings;

    SmallCatalog()
    {
        set(u"greeting"_s, u"en"_s, unit(u"Hello"_s));
        set(u"greeting"_s, u"de"_s, unit(u"Hallo"_s));
        set(u"items"_s, u"en"_s, forms(u"one item"_s, u"%lld items"_s));
        set(u"items"_s, u"de"_s, forms(u"ein Artikel"_s, u"%lld Artikel"_s));
    }
    void set(const QString &key, const QString &language, const QJsonObject &localization)
    {
        QJsonObject entry = strings.value(key).toObject();
        entry.insert(u"extractionState"_s, u"manual"_s);
        QJsonObject localizations = entry.value(u"localizations"_s).toObject();
        localizations.insert(language, localization);
        entry.insert(u"localizations"_s, localizations);
        strings.insert(key, entry);
    }
    QByteArray bytes() const
    {
        QJsonObject all = root;
        all.insert(u"strings"_s, strings);
        return xcodeCatalogText(all) + '\n';
    }
};

} // namespace

// Another program gives an entry another shape in German while the user's edit of that entry
// waits for its save (and may give an entry the user never touched another shape too). Taking
// the file's values leaves the file exactly as that program wrote it; keeping mine writes the
// user's value over that shape and nothing else; either way the rows then show the file's shapes.
TEST(CatalogShapes, AnswersToAnotherProgramsShapeChangeKeepEveryValueItWrote)
{
    const Language de = Language::german();
    const struct {
        const char *name;
        QString editedRow; // the German cell the user changes
        QJsonObject theirs; // what the other program makes of German in it
        QString untouched;  // an entry the user never touched that it reshapes too, if any
        QJsonObject untouchedTheirs;
        QStringList shownRows; // rows showing German values after the answer, with their values
        QStringList shownValues;
        QStringList goneRows;  // rows without a German value after it
    } cases[] = {
        {"plural to plain", u"items.other"_s, unit(u"o-plain"_s), {}, {}, {u"items"_s}, {u"o-plain"_s},
         {u"items.one"_s, u"items.other"_s}},
        {"plural to plain, and an untouched entry plain to plural", u"items.one"_s, unit(u"o-plain"_s),
         u"greeting"_s, forms(u"o-eins"_s, u"o-viele"_s), {u"items"_s, u"greeting.one"_s, u"greeting.other"_s},
         {u"o-plain"_s, u"o-eins"_s, u"o-viele"_s}, {u"items.one"_s, u"greeting"_s}},
        {"plain to plural", u"greeting"_s, forms(u"o-eins"_s, u"o-viele"_s), {}, {},
         {u"greeting.one"_s, u"greeting.other"_s}, {u"o-eins"_s, u"o-viele"_s}, {u"greeting"_s}},
        {"plain to plural, and an untouched entry plural to plain", u"greeting"_s, forms(u"o-eins"_s, u"o-viele"_s),
         u"items"_s, unit(u"o-plain"_s), {u"greeting.one"_s, u"items"_s}, {u"o-eins"_s, u"o-plain"_s},
         {u"greeting"_s, u"items.one"_s, u"items.other"_s}},
    };
    for (const auto &c : cases) {
        for (const bool typed : {true, false}) {
            for (const bool keepMine : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (typed ? ", typed" : ", emptied")
                             + (keepMine ? ", keep mine" : ", take the file's"));
                EditorFixture fx(u"editor/Shapes"_s);
                const QString path = fx.root() + u"/App/Catalog.xcstrings"_s;
                ASSERT_TRUE(writeFileBytes(path, SmallCatalog().bytes()));
                auto vm = fx.installViewModel(20);
                const FileGroupPtr group = fx.open(u"Catalog.xcstrings"_s);
                ASSERT_TRUE(group);
                QStringList asked;
                QObject::connect(vm.get(), &LocalizeViewModel::saveConflictFound,
                                 [&](const QString &, const QString &, const QStringList &keys) { asked += keys; });
                const QString entryKey = c.editedRow.section(u'.', 0, 0);
                const QString mine = typed ? u"u-mine"_s : QString();
                ASSERT_TRUE(vm->setValue(mine, EditorFixture::row(group, c.editedRow), de.code()).isApplied());

                // Meanwhile the other program rewrites the catalog.
                SmallCatalog other;
                other.set(entryKey, de.code(), c.theirs);
                if (!c.untouched.isEmpty())
                    other.set(c.untouched, de.code(), c.untouchedTheirs);
                const QByteArray theirs = other.bytes();
                ASSERT_TRUE(writeFileBytes(path, theirs));

                // A typed value is asked about; an emptied one has nothing to keep over that shape.
                vm->flushPendingSavesBlocking();
                EXPECT_EQ(asked, typed ? QStringList{c.editedRow} : QStringList{});
                if (vm->hasHeldSaves())
                    vm->resolveConflicts(group->file(de)->uuid, keepMine);
                ASSERT_TRUE(vm->flushPendingSavesBlocking());
                ASSERT_TRUE(runUntil([&] { return !vm->isLoadingValueSets.value(); }, 5000));
                EXPECT_FALSE(vm->hasHeldSaves());
                EXPECT_TRUE(fx.ui->shownErrors().isEmpty()) << fx.ui->shownErrors().first()->message().toStdString();

                // The whole file: what the other program wrote, plus exactly the value the user kept.
                SmallCatalog expected = other;
                if (typed && keepMine) {
                    const QString form = c.editedRow.section(u'.', 1);
                    expected.set(entryKey, de.code(),
                                 form.isEmpty() ? unit(mine)
                                                : QJsonObject{{u"variations"_s,
                                                               QJsonObject{{u"plural"_s, QJsonObject{{form, unit(mine)}}}}}});
                }
                const QByteArray text = readFileBytes(path);
                if (!(typed && keepMine)) {
                    EXPECT_EQ(text.toStdString(), theirs.toStdString());
                } else {
                    EXPECT_EQ(QJsonDocument::fromJson(text).object(), QJsonDocument::fromJson(expected.bytes()).object())
                        << text.toStdString();
                }
                EXPECT_EQ(mixedShape(path), QString());

                // The rows show the file's shapes.
                if (typed && keepMine)
                    continue;
                for (qsizetype i = 0; i < c.shownRows.size(); ++i) {
                    const FileValueSetPtr row = EditorFixture::row(group, c.shownRows[i]);
                    ASSERT_TRUE(row) << c.shownRows[i].toStdString();
                    EXPECT_EQ(cellText(*row, de), c.shownValues[i]) << c.shownRows[i].toStdString();
                }
                for (const QString &key : c.goneRows) {
                    if (const FileValueSetPtr row = EditorFixture::row(group, key)) {
                        EXPECT_EQ(cellText(*row, de), QString()) << key.toStdString();
                    }
                }
            }
        }
    }
}

// A plural row removed and saved, then put back (the window's undo) while another program turns
// the entry's German forms into one plain value: the put-back is a conflict over that change.
// Taking the file's leaves the file as that program wrote it; keeping mine writes the row's form
// over the plain value. Never both shapes in one localization.
TEST(CatalogShapes, ARowPutBackOverAnotherProgramsShapeChangeIsAskedAbout)
{
    const Language de = Language::german();
    // Also where both rows went, so the save removed the entry, and the other program writes it
    // back in German alone.
    for (const bool entryGone : {false, true})
    for (const bool keepMine : {false, true}) {
        SCOPED_TRACE(std::string(entryGone ? "entry written back, " : "") + (keepMine ? "keep mine" : "take the file's"));
        EditorFixture fx(u"editor/Shapes"_s);
        const QString path = fx.root() + u"/App/Catalog.xcstrings"_s;
        ASSERT_TRUE(writeFileBytes(path, SmallCatalog().bytes()));
        auto vm = fx.installViewModel(20);
        const FileGroupPtr group = fx.open(u"Catalog.xcstrings"_s);
        ASSERT_TRUE(group);
        QStringList asked;
        QObject::connect(vm.get(), &LocalizeViewModel::saveConflictFound,
                         [&](const QString &, const QString &, const QStringList &keys) { asked += keys; });
        const FileValueSetPtr one = EditorFixture::row(group, u"items.one"_s);
        ASSERT_TRUE(one);
        const FileValueSetPtr otherForm = EditorFixture::row(group, u"items.other"_s);
        ASSERT_TRUE(vm->removeValueSets(entryGone ? QList<FileValueSetPtr>{one, otherForm} : QList<FileValueSetPtr>{one})
                        .isApplied());
        ASSERT_TRUE(vm->flushPendingSavesBlocking());
        ASSERT_TRUE(vm->addValueSets({one}).isApplied());
        SmallCatalog other;
        other.strings = QJsonDocument::fromJson(readFileBytes(path)).object().value(u"strings"_s).toObject();
        ASSERT_EQ(other.strings.contains(u"items"_s), !entryGone);
        other.set(u"items"_s, de.code(), unit(u"o-plain"_s));
        const QByteArray theirs = other.bytes();
        ASSERT_TRUE(writeFileBytes(path, theirs));

        vm->flushPendingSavesBlocking();
        EXPECT_EQ(asked, QStringList{u"items.one"_s});
        ASSERT_TRUE(vm->hasHeldSaves());
        vm->resolveConflicts(group->file(de)->uuid, keepMine);
        ASSERT_TRUE(vm->flushPendingSavesBlocking());
        ASSERT_TRUE(runUntil([&] { return !vm->isLoadingValueSets.value(); }, 5000));
        EXPECT_TRUE(fx.ui->shownErrors().isEmpty()) << fx.ui->shownErrors().first()->message().toStdString();
        const QByteArray text = readFileBytes(path);
        EXPECT_EQ(mixedShape(path), QString()) << text.toStdString();
        // English gets its form back either way; German keeps the other program's value unless
        // the user keeps their form.
        SmallCatalog expected = other;
        expected.set(u"items"_s, u"en"_s,
                     entryGone ? QJsonObject{{u"variations"_s,
                                              QJsonObject{{u"plural"_s, QJsonObject{{u"one"_s, unit(u"one item"_s)}}}}}}
                               : forms(u"one item"_s, u"%lld items"_s));
        if (keepMine)
            expected.set(u"items"_s, de.code(),
                         QJsonObject{{u"variations"_s,
                                      QJsonObject{{u"plural"_s, QJsonObject{{u"one"_s, unit(u"ein Artikel"_s)}}}}}});
        EXPECT_EQ(QJsonDocument::fromJson(text).object(), QJsonDocument::fromJson(expected.bytes()).object())
            << text.toStdString();
    }
}

// A German cell the rows showed empty, typed into and emptied again before the save, while
// another program writes a German value there: the user changed nothing, so the save keeps that
// program's value (and shows it) instead of removing it as an emptied cell.
TEST(CatalogShapes, ACellTypedIntoAndEmptiedAgainKeepsTheValueAnotherProgramWroteThere)
{
    const Language de = Language::german();
    EditorFixture fx(u"editor/Shapes"_s);
    const QString path = fx.root() + u"/App/Catalog.xcstrings"_s;
    SmallCatalog read;
    read.strings.insert(u"greeting"_s, QJsonObject{{u"extractionState"_s, u"manual"_s},
                                                  {u"localizations"_s, QJsonObject{{u"en"_s, unit(u"Hello"_s)}}}});
    ASSERT_TRUE(writeFileBytes(path, read.bytes()));
    auto vm = fx.installViewModel(20);
    const FileGroupPtr group = fx.open(u"Catalog.xcstrings"_s);
    ASSERT_TRUE(group);
    const FileValueSetPtr greeting = EditorFixture::row(group, u"greeting"_s);
    ASSERT_TRUE(greeting);
    ASSERT_TRUE(vm->setValue(u"H"_s, greeting, de.code()).isApplied());
    ASSERT_TRUE(vm->setValue(QString(), greeting, de.code()).isApplied());
    ASSERT_TRUE(vm->setValue(u"one thing"_s, EditorFixture::row(group, u"items.one"_s), u"en"_s).isApplied());
    SmallCatalog theirs = read;
    theirs.set(u"greeting"_s, de.code(), unit(u"o-Hallo"_s));
    ASSERT_TRUE(writeFileBytes(path, theirs.bytes()));

    ASSERT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_FALSE(vm->hasHeldSaves());
    SmallCatalog expected = theirs;
    expected.set(u"items"_s, u"en"_s, forms(u"one thing"_s, u"%lld items"_s));
    EXPECT_EQ(readFileBytes(path).toStdString(), expected.bytes().toStdString());
    EXPECT_EQ(cellText(*greeting, de), u"o-Hallo"_s);
}

// An entry without an English (source) value shows its key there as a stand-in; the user empties
// it and types an English form, as the cell rule lets them. The save writes the form instead of
// refusing it beside the empty unit the emptied stand-in would leave.
TEST(CatalogShapes, AnEmptiedSourceStandInAndATypedFormAreSavedAsForms)
{
    const Language en = Language::english();
    EditorFixture fx(u"editor/Shapes"_s);
    const QString path = fx.root() + u"/App/Catalog.xcstrings"_s;
    SmallCatalog read;
    QJsonObject items = read.strings.value(u"items"_s).toObject();
    QJsonObject localizations = items.value(u"localizations"_s).toObject();
    localizations.remove(en.code());
    items.insert(u"localizations"_s, localizations);
    read.strings.insert(u"items"_s, items);
    ASSERT_TRUE(writeFileBytes(path, read.bytes()));
    auto vm = fx.installViewModel(20);
    const FileGroupPtr group = fx.open(u"Catalog.xcstrings"_s);
    ASSERT_TRUE(group);
    const FileValueSetPtr standIn = EditorFixture::row(group, u"items"_s), one = EditorFixture::row(group, u"items.one"_s);
    ASSERT_TRUE(standIn && one);
    ASSERT_EQ(cellText(*standIn, en), u"items"_s);
    ASSERT_TRUE(vm->setValue(QString(), standIn, en.code()).isApplied());
    ASSERT_TRUE(vm->setValue(u"one item"_s, one, en.code()).isApplied());
    ASSERT_TRUE(vm->flushPendingSavesBlocking());
    EXPECT_TRUE(fx.ui->shownErrors().isEmpty()) << fx.ui->shownErrors().first()->message().toStdString();
    SmallCatalog expected = read;
    expected.set(u"items"_s, en.code(),
                 QJsonObject{{u"variations"_s, QJsonObject{{u"plural"_s, QJsonObject{{u"one"_s, unit(u"one item"_s)}}}}}});
    EXPECT_EQ(QJsonDocument::fromJson(readFileBytes(path)).object(), QJsonDocument::fromJson(expected.bytes()).object())
        << readFileBytes(path).toStdString();
    EXPECT_EQ(mixedShape(path), QString());
}
