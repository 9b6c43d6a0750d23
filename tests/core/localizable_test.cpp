/*
 * Exercises the model of localizable texts in memory: groups of files, their rows, and the values
 * a row holds per language. Small helpers build files, values and rows behind shared pointers, so
 * a test can put a row into a group, edit it through its own pointer and see the edit through the
 * group. From there the tests ask the group for its languages, type, untranslated rows and the
 * line holders of one file. The longest test chains line lists, each taken from the one before,
 * and compares them with holders taken from scratch. The rest checks identity, ordering and
 * sorting.
 */
#include "core/extraskeys.h"
#include "core/identity.h"
#include "core/localizable.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <thread>
#include <vector>

using namespace varnolt;

namespace {

// An empty uuid is replaced by a new random one in upper case without braces, so two files share a
// uuid only when the test passes the same text for both. The path depends on the language alone:
// two French files both get /p/fr.
FilePtr makeFile(Language language, FileType type = FileType::strings, QString uuid = {})
{
    if (uuid.isEmpty())
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return std::make_shared<File>(uuid, type, language, QStringLiteral("/p/") + language.code(),
                                  QStringLiteral("/p"));
}

// The variable name is always passed as absent; a test that needs one sets it on the finished
// value. Without an index the value has no read position, which is what the base index fallback in
// the holder tests relies on.
FileLineValuePtr makeValue(Language language, QString text, std::optional<int> index = {},
                           Extras extras = {})
{
    return std::make_shared<FileLineValue>(language, std::move(text), std::nullopt, index,
                                           std::move(extras));
}

// The row takes the list but shares the values behind the pointers, so a caller that kept a
// pointer can still change the value inside the row. Comment and values are assigned after
// construction, since the constructor is given just the key.
FileValueSetPtr makeRow(QString key, QList<FileLineValuePtr> values, QString comment = {})
{
    auto row = std::make_shared<FileValueSet>(std::move(key));
    row->comment = std::move(comment);
    row->values = std::move(values);
    return row;
}

// Joins the codes in list order, so one text comparison checks content, order and duplicates
// together. An empty list gives an empty text.
QString codes(const QList<Language> &languages)
{
    QStringList result;
    for (const Language language : languages)
        result.append(language.code());
    return result.join(u' ');
}

// Keys that occur twice stay twice, as in "a a b c", which lets the sorting tests count equal
// keys.
QString keys(const QList<FileValueSetPtr> &rows)
{
    QStringList result;
    for (const FileValueSetPtr &row : rows)
        result.append(row->key);
    return result.join(u' ');
}

} // namespace

// Rows and values are told apart by uuid: each is a version 4 uuid, never repeated, also when
// made on several threads at once.
TEST(Model, NewIdentitiesAreRandomUuidsNeverRepeated)
{
    constexpr int perThread = 20000;
    // All four lists exist before the first thread starts and the vector is not resized
    // afterwards, so the reference each thread captures stays valid. Each thread appends to its
    // own list, hence no lock around the append.
    std::vector<QList<QUuid>> made(4);
    std::vector<std::thread> threads;
    for (auto &list : made)
        threads.emplace_back([&list] {
            for (int i = 0; i < perThread; ++i)
                list.append(newIdentity());
        });
    // The lists may be read only after every join; a thread object destroyed while still joinable
    // would also end the program.
    for (std::thread &thread : threads)
        thread.join();
    // A set drops duplicates, so a single repeated uuid would leave it smaller than 4 * 20000 =
    // 80000, even if the two came from different threads.
    QSet<QUuid> all;
    for (const auto &list : made) {
        for (const QUuid &uuid : list) {
            EXPECT_EQ(uuid.version(), QUuid::Random);
            EXPECT_EQ(uuid.variant(), QUuid::DCE);
            all.insert(uuid);
        }
    }
    EXPECT_EQ(all.size(), 4 * perThread);
}

TEST(LocalizableStatus, RawValues)
{
    // The valid raw values run from 0 to 5, six in all; 6 and -1 are the nearest values outside
    // each end and must give nothing instead of being clamped.
    EXPECT_EQ(localizableStatusFromRawValue(0), LocalizableStatus::ready);
    EXPECT_EQ(localizableStatusFromRawValue(5), LocalizableStatus::saving);
    EXPECT_EQ(localizableStatusFromRawValue(6), std::nullopt);
    EXPECT_EQ(localizableStatusFromRawValue(-1), std::nullopt);
    EXPECT_EQ(allLocalizableStatuses().size(), 6);
}

TEST(FileGroup, LanguagesSortedByCodeWithBaseFirst)
{
    struct Case {
        QList<Language> fileLanguages;
        const char16_t *expected;
    };
    // The first case gives fr, Base, en, de and expects Base in front and the others by code. Two
    // German files count as one language. zh-HK comes before zh-Hans because the codes first
    // differ at K and a, and a capital letter sorts before a small one when case counts. No files
    // give no languages.
    const Case cases[] = {
        {{Language::french(), Language::base(), Language::english(), Language::german()}, u"Base de en fr"},
        {{Language::french(), Language::english(), Language::german()}, u"de en fr"},
        {{Language::german(), Language::german(), Language::english()}, u"de en"},
        {{Language::chineseSimplified(), Language::chineseHongKong(), Language::base()}, u"Base zh-HK zh-Hans"},
        {{}, u""},
    };
    for (const Case &c : cases) {
        QList<FilePtr> files;
        for (const Language language : c.fileLanguages)
            files.append(makeFile(language));
        const FileGroup group(QStringLiteral("Localizable"), QStringLiteral("App"), files);
        EXPECT_EQ(codes(group.languages()), QString::fromUtf16(c.expected));
    }
}

TEST(FileGroup, FileTypeByPrecedence)
{
    struct Case {
        QList<FileType> types;
        FileType expected;
    };
    // In each mixed case the expected type stands second, so taking the first file's type would
    // fail. The first case also rules out a majority vote: two strings files lose to one
    // storyboard. A group with only unknown types, or with no files, falls back to strings.
    const Case cases[] = {
        {{FileType::strings, FileType::storyboard, FileType::strings}, FileType::storyboard},
        {{FileType::json, FileType::xcstrings}, FileType::xcstrings},
        {{FileType::plist, FileType::xml}, FileType::xml},
        {{FileType::intentdefinition, FileType::plist}, FileType::plist},
        {{FileType::config, FileType::xib}, FileType::xib},
        {{FileType::unknown, FileType::unknown}, FileType::strings},
        {{}, FileType::strings},
    };
    for (const Case &c : cases) {
        QList<FilePtr> files;
        for (const FileType type : c.types)
            files.append(makeFile(Language::english(), type));
        const FileGroup group(QStringLiteral("g"), QString(), files);
        EXPECT_EQ(rawValue(group.fileType()), rawValue(c.expected));
    }
}

TEST(FileGroup, FileLookupTakesFirstOfLanguage)
{
    // Two separate files of one language, placed after an English one, so that neither "first in
    // the group" nor "last match" gives the right answer.
    const FilePtr first = makeFile(Language::french());
    const FilePtr second = makeFile(Language::french());
    const FileGroup group(QStringLiteral("g"), QString(), {makeFile(Language::english()), first, second});
    // Shared pointers compare by address, so this asks for the very same file object and not one
    // that merely looks equal.
    EXPECT_EQ(group.file(Language::french()), first);
    // French for France is a language of its own here: the lookup does not fall back to plain
    // French and gives null.
    EXPECT_EQ(group.file(Language::frenchFrance()), nullptr);
}

TEST(FileGroup, UntranslatedRows)
{
    // The group needs no files, since the language to look for is passed to the query and the rows
    // hold the values.
    FileGroup group(QStringLiteral("g"), QString(), {});
    // A row counts as untranslated when it has no French value or its first French value is empty.
    // A single space is a text, so "blank" is left out. Only the first of two French values
    // decides: "firstEmpty" is listed although "x" follows, and "firstFilled" is not although an
    // empty one follows.
    group.valueSets = {
        makeRow(QStringLiteral("missing"), {makeValue(Language::english(), QStringLiteral("a"))}),
        makeRow(QStringLiteral("empty"), {makeValue(Language::french(), QString())}),
        makeRow(QStringLiteral("blank"), {makeValue(Language::french(), QStringLiteral(" "))}),
        makeRow(QStringLiteral("firstEmpty"),
                {makeValue(Language::french(), QString()), makeValue(Language::french(), QStringLiteral("x"))}),
        makeRow(QStringLiteral("firstFilled"),
                {makeValue(Language::french(), QStringLiteral("x")), makeValue(Language::french(), QString())}),
    };
    EXPECT_EQ(keys(group.untranslatedValueSets(Language::french())), QStringLiteral("missing empty firstEmpty"));
}

TEST(FileValueSet, SetValueAndLanguages)
{
    // The extras are set on the row and on none of its values, so finding them on the added value
    // later proves that they were taken from the row.
    Extras rowExtras;
    rowExtras.insert(ExtrasKey::XMLAttributes, QStringLiteral("translatable=false"));
    const FileValueSetPtr row = makeRow(QStringLiteral("k"), {makeValue(Language::french(), QStringLiteral("a")),
                                                             makeValue(Language::english(), QStringLiteral("b")),
                                                             makeValue(Language::french(), QStringLiteral("c"))});
    row->extras = rowExtras;

    // French stands at positions 0 and 2. Only the first is overwritten; the second keeps "c" and
    // the count stays at 3.
    row->setValue(QStringLiteral("A"), Language::french());
    EXPECT_EQ(row->values[0]->value, QStringLiteral("A"));
    EXPECT_EQ(row->values[2]->value, QStringLiteral("c"));
    EXPECT_EQ(row->values.size(), 3);

    // The row has no German value, so setting one appends it as the fourth instead of changing
    // another.
    row->setValue(QStringLiteral("D"), Language::german());
    ASSERT_EQ(row->values.size(), 4);
    const FileLineValuePtr added = row->values.last();
    EXPECT_EQ(added->language, Language::german());
    EXPECT_EQ(added->value, QStringLiteral("D"));
    EXPECT_EQ(added->extras, rowExtras);
    // A value created by an edit was not read from a file, so it has neither a read position nor a
    // variable name.
    EXPECT_FALSE(added->originalIndex.has_value());
    EXPECT_FALSE(added->variableName.has_value());
    // The row's languages come in order of first appearance, without repeats: fr, en, fr, de gives
    // "fr en de". This differs from the group, which sorts by code.
    EXPECT_EQ(codes(row->languages()), QStringLiteral("fr en de"));
    EXPECT_EQ(valueFor(row->values, Language::english())->value, QStringLiteral("b"));
    // A missing language gives null, so callers must check the result before they use it.
    EXPECT_EQ(valueFor(row->values, Language::italian()), nullptr);
}

// A cell's variable name is kept in one pointer but reads, copies and converts like an optional
// text: a copy is its own, absent and empty are told apart.
TEST(FileLineValue, VariableNameBehavesLikeAnOptionalText)
{
    FileLineValue cell(Language::english(), QStringLiteral("v"), QStringLiteral("PRODUCT_NAME"), 3);
    ASSERT_TRUE(cell.variableName.has_value());
    EXPECT_EQ(*cell.variableName, QStringLiteral("PRODUCT_NAME"));
    // The write through the copy below must not reach the cell. If both shared one text behind the
    // pointer, the cell would read "OTHER" as well.
    FileLineValue copy = cell;
    *copy.variableName = QStringLiteral("OTHER");
    EXPECT_EQ(*cell.variableName, QStringLiteral("PRODUCT_NAME"));
    // Copying keeps the uuid, so the copy still stands for the same cell; a value built anew gets
    // its own.
    EXPECT_EQ(copy.uuid, cell.uuid);

    const std::optional<QString> asOptional = cell.variableName;
    EXPECT_EQ(asOptional, std::optional<QString>(QStringLiteral("PRODUCT_NAME")));
    // Assigning an empty optional removes the name, while the default QString assigned further
    // down leaves a name that is present and empty. Mixing up the two would turn "no variable"
    // into a variable with an empty name.
    cell.variableName = std::optional<QString>();
    EXPECT_FALSE(cell.variableName);
    EXPECT_EQ(std::optional<QString>(cell.variableName), std::nullopt);
    cell.variableName = QString();
    EXPECT_TRUE(cell.variableName.has_value());
    EXPECT_FALSE(cell.variableName == std::optional<QString>());
    // Assigning from another cell's name brings back a text after the empty one, so the earlier
    // states leave nothing behind.
    cell.variableName = copy.variableName;
    EXPECT_EQ(cell.variableName, std::optional<QString>(QStringLiteral("OTHER")));
}

TEST(FileGroup, LineValueHoldersOfOneFile)
{
    // Row and values carry extras under different keys, so the holders show which of the two they
    // were filled from.
    Extras rowExtras;
    rowExtras.insert(ExtrasKey::XMLAttributes, QStringLiteral("row"));
    Extras valueExtras;
    valueExtras.insert(ExtrasKey::JSONStringNodeName, QStringLiteral("number"));

    FileGroup group(QStringLiteral("g"), QString(), {});
    // Base value with an index wins.
    const FileValueSetPtr withBase = makeRow(QStringLiteral("withBase"),
                                             {makeValue(Language::english(), QStringLiteral("e"), 7),
                                              makeValue(Language::base(), QStringLiteral("b"), 3),
                                              makeValue(Language::french(), QStringLiteral("f"), 1, valueExtras)},
                                             QStringLiteral("note"));
    // Set afterwards because makeValue passes no variable name. It sits on the French value, the
    // one the holder is made from.
    withBase->values[2]->variableName = QStringLiteral("PRODUCT_NAME");
    // Base value without an index falls back to English.
    const FileValueSetPtr baseNoIndex = makeRow(QStringLiteral("baseNoIndex"),
                                                {makeValue(Language::base(), QStringLiteral("b")),
                                                 makeValue(Language::english(), QStringLiteral("e"), 5),
                                                 makeValue(Language::french(), QStringLiteral("f"), 2, valueExtras)});
    // Neither: no base index.
    const FileValueSetPtr neither = makeRow(QStringLiteral("neither"),
                                            {makeValue(Language::french(), QStringLiteral("f"), 4, valueExtras)});
    // No French value: no holder.
    const FileValueSetPtr noFrench = makeRow(QStringLiteral("noFrench"),
                                             {makeValue(Language::english(), QStringLiteral("e"), 9)});
    for (const FileValueSetPtr &row : {withBase, baseNoIndex, neither, noFrench})
        row->extras = rowExtras;
    group.valueSets = {withBase, baseNoIndex, neither, noFrench};

    // The file passed in is new and not part of the group: the holders are chosen by its language
    // and type, not by membership.
    const QList<FileLineValueHolder> strings = group.lineValueHolders(*makeFile(Language::french()));
    // The two numbers are the value's own position and the base position. "withBase" gives 1 and
    // 3, although English with 7 comes first in the row. "baseNoIndex" gives 2 and takes 5 from
    // English. "neither" gives 4 and no base position. The holders follow the order of the rows,
    // and "noFrench" is skipped.
    const QList<FileLineValueHolder> expected = {
        {QStringLiteral("withBase"), QStringLiteral("f"), QStringLiteral("note"), QStringLiteral("PRODUCT_NAME"), 1, 3, rowExtras},
        {QStringLiteral("baseNoIndex"), QStringLiteral("f"), QString(), std::nullopt, 2, 5, rowExtras},
        {QStringLiteral("neither"), QStringLiteral("f"), QString(), std::nullopt, 4, std::nullopt, rowExtras},
    };
    EXPECT_EQ(strings, expected);

    // Without base positions the holders are the same but for them.
    QList<FileLineValueHolder> withoutBase = expected;
    // Iterates by reference over a copy of the expected list, so the list above stays as it was
    // while each base position is cleared.
    for (FileLineValueHolder &holder : withoutBase)
        holder.baseIndex.reset();
    EXPECT_EQ(group.lineValueHolders(*makeFile(Language::french()), false), withoutBase);

    // A JSON file carries the values' own extras instead of the rows'.
    const QList<FileLineValueHolder> json = group.lineValueHolders(*makeFile(Language::french(), FileType::json));
    // Still three holders: the file type changes where the extras come from, not which rows give a
    // line.
    ASSERT_EQ(json.size(), 3);
    for (const FileLineValueHolder &holder : json)
        EXPECT_EQ(holder.extras, valueExtras);
}

// Lines taken from those of a save before are the lines taken anew, whatever changed between:
// only values changed keeps the records shared; anything else takes them anew.
TEST(Model, FileLinesFromTheSaveBeforeAreTheLinesTakenAnew)
{
    Extras rowExtras;
    rowExtras.insert(ExtrasKey::XMLAttributes, QStringLiteral("row"));
    // Builds a new group on each call, because every case edits its rows for good and the next one
    // must start from the same state.
    const auto build = [&] {
        auto group = std::make_shared<FileGroup>(QStringLiteral("g"), QString(), QList<FilePtr>{});
        // With rows where k % 9 is 4 (4, 13, up to 292) lacking French, 33 of the 300 rows give no
        // line and 267 lines remain. Positions of lines and rows therefore drift apart from row 4
        // on, which a lookup by row number would get wrong.
        for (int k = 0; k < 300; ++k) {
            QList<FileLineValuePtr> values = {makeValue(Language::base(), QStringLiteral("b%1").arg(k), k),
                                              makeValue(Language::english(), QStringLiteral("e%1").arg(k), k)};
            // Some rows have no French value: they give no line.
            if (k % 9 != 4)
                values.append(makeValue(Language::french(), QStringLiteral("f%1").arg(k), k, rowExtras));
            group->valueSets.append(makeRow(QStringLiteral("k%1").arg(k), values, QStringLiteral("c%1").arg(k)));
            group->valueSets.back()->extras = rowExtras;
        }
        return group;
    };
    // Gives null for a row without French. The cases that use the result unchecked touch rows 3,
    // 10, 11 and 20, which all have a French value; those that walk many rows check first.
    const auto french = [](const FileValueSetPtr &row) { return valueFor(row->values, Language::french()); };
    // An edit and whether the new lines may still share their records with the lines before it.
    // The baseOnly flag marks an edit that shows only while base positions are part of the lines.
    struct Case {
        const char *name;
        std::function<void(FileGroup &)> edit;
        bool sharesRecords;
        bool baseOnly = false; // changes nothing lines without base positions hold
    };
    // Value edits leave the records usable, also when the text ends up the same or empty, as an
    // empty value still gives a line. Edits to a key, comment, extras, name or position, or to the
    // number or order of lines, do not. Row 4 starts without French, so setting it there adds a
    // line; in row 6 French is the last value, so removing the last drops a line.
    const Case cases[] = {
        {"nothing", [](FileGroup &) {}, true},
        {"one value", [&](FileGroup &g) { french(g.valueSets[10])->value = QStringLiteral("new"); }, true},
        {"the same text again", [&](FileGroup &g) { french(g.valueSets[10])->value = QStringLiteral("f10"); }, true},
        {"a value emptied", [&](FileGroup &g) { french(g.valueSets[11])->value.clear(); }, true},
        {"many values",
         [&](FileGroup &g) {
             // Changes 100 values, since no multiple of 3 is a row without French. Row 20, edited
             // earlier, is not among them, so 101 values then differ from the first lines and
             // sharing must still hold.
             for (int k = 0; k < 300; k += 3)
                 if (const auto v = french(g.valueSets[k]))
                     v->value += u'!';
         },
         true},
        {"more values than are kept apart",
         [&](FileGroup &g) {
             // Changes all 267 French values. The result must still be correct, but here the lines
             // are expected to be taken anew instead of keeping every changed value beside shared
             // records.
             for (const auto &row : g.valueSets)
                 if (const auto v = french(row))
                     v->value += u'!';
         },
         false},
        {"a key", [](FileGroup &g) { g.valueSets[3]->key = QStringLiteral("renamed"); }, false},
        {"a comment", [](FileGroup &g) { g.valueSets[3]->comment = QStringLiteral("typed"); }, false},
        {"a row's extras", [](FileGroup &g) { g.valueSets[3]->extras.insert(ExtrasKey::commentAsRead, QString()); }, false},
        {"a variable name", [&](FileGroup &g) { french(g.valueSets[3])->variableName = QStringLiteral("NAME"); }, false},
        {"a read position", [&](FileGroup &g) { french(g.valueSets[3])->originalIndex = 99; }, false},
        {"a base position", [](FileGroup &g) { g.valueSets[3]->values[0]->originalIndex = 99; }, false, true},
        {"a row added",
         [](FileGroup &g) { g.valueSets.append(makeRow(QStringLiteral("new"), {makeValue(Language::french(), QStringLiteral("n"))})); },
         false},
        {"a row removed", [](FileGroup &g) { g.valueSets.removeAt(5); }, false},
        {"rows reordered", [](FileGroup &g) { std::swap(g.valueSets[1], g.valueSets[2]); }, false},
        {"a value added", [](FileGroup &g) { g.valueSets[4]->setValue(QStringLiteral("f4"), Language::french()); }, false},
        {"a value removed", [](FileGroup &g) { g.valueSets[6]->values.removeLast(); }, false},
    };
    const FilePtr file = makeFile(Language::french());
    // Each edit runs with and without base positions, since the same edit can matter in one form
    // and be invisible in the other.
    for (const bool withBaseIndex : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(withBaseIndex);
            const auto group = build();
            // A save before this one already changed a value.
            const FileLines first(group->lineValueHolders(*file, withBaseIndex));
            // Row 20 is changed first so that the lines under test start from a list that already
            // differs from its records. This catches an update that forgets earlier changes or
            // compares only with the first lines.
            french(group->valueSets[20])->value = QStringLiteral("earlier");
            const FileLines before = group->fileLines(*file, withBaseIndex, first);
            // Asserted instead of expected: if the starting lines are not shared and correct, the
            // result of the case itself would say nothing.
            ASSERT_TRUE(before.sharesRecordsWith(first));
            ASSERT_EQ(before.toList(), group->lineValueHolders(*file, withBaseIndex));

            c.edit(*group);
            const FileLines lines = group->fileLines(*file, withBaseIndex, before);
            // The holders taken from scratch are the reference. Sharing only saves work and must
            // never show in the content.
            EXPECT_EQ(lines.toList(), group->lineValueHolders(*file, withBaseIndex));
            // For the base position edit this is false with base positions and true without them,
            // because the holders then do not contain what was changed.
            EXPECT_EQ(lines.sharesRecordsWith(before), c.sharesRecords || (c.baseOnly && !withBaseIndex));
            // Reading one value by position must agree with the full list, also for a value
            // changed after the shared records were made.
            for (qsizetype i = 0; i < lines.size(); ++i)
                EXPECT_EQ(lines.value(i), lines.toList()[i].value);
        }
    }
}

// A file's lines hold each row's value of the file's language wherever the row keeps it, also
// when rows keep their languages in different orders or lack the language.
TEST(Model, LinesFindTheLanguageWhereverARowHoldsIt)
{
    FileGroup group(QStringLiteral("g"), QString(), {});
    // Rows 0 and 1 agree in order, so a position remembered from one row seems to work until row 2
    // moves the languages. Row 3 lacks French, row 5 has only English and row 6 lacks English.
    const QList<QList<Language>> orders = {
        {Language::english(), Language::french(), Language::german()},
        {Language::english(), Language::french(), Language::german()},
        {Language::french(), Language::german(), Language::english()},
        {Language::german(), Language::english()},
        {Language::german(), Language::english(), Language::french()},
        {Language::english()},
        {Language::german(), Language::french()},
    };
    for (qsizetype r = 0; r < orders.size(); ++r) {
        QList<FileLineValuePtr> values;
        for (const Language &language : orders[r])
            values.append(makeValue(language, language.code() + QString::number(r)));
        // Each text is the language code plus the row number, so a value from a wrong row or
        // language shows at once.
        group.valueSets.append(makeRow(QStringLiteral("k%1").arg(r), values));
    }
    for (const Language &language : {Language::english(), Language::french(), Language::german()}) {
        SCOPED_TRACE(language.code().toStdString());
        QStringList expected;
        for (qsizetype r = 0; r < orders.size(); ++r) {
            // For French this keeps rows 0, 1, 2, 4 and 6, giving fr0 fr1 fr2 fr4 fr6: a row
            // without the language is skipped and leaves no empty entry.
            if (orders[r].contains(language))
                expected.append(language.code() + QString::number(r));
        }
        QStringList got;
        for (const FileLineValueHolder &line : group.lineValueHolders(*makeFile(language), false))
            got.append(line.value);
        EXPECT_EQ(got, expected);
    }
}

TEST(Model, IdentityFields)
{
    // The same uuid with different language and type: files are equal by uuid, and the hash must
    // agree or equal files would land apart in a hash set.
    const FilePtr a = makeFile(Language::english(), FileType::strings, QStringLiteral("SAME"));
    const FilePtr b = makeFile(Language::french(), FileType::xcstrings, QStringLiteral("SAME"));
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(qHash(*a), qHash(*b));

    FileGroup group(QStringLiteral("g"), QString(), {});
    FileGroup copy(QStringLiteral("other"), QString(), {});
    // With the uuid shared the groups are equal although their names differ. Status counts too, so
    // the change to ready below makes them unequal.
    copy.uuid = group.uuid;
    EXPECT_EQ(group, copy);
    EXPECT_EQ(qHash(group), qHash(copy));
    copy.status = LocalizableStatus::ready;
    EXPECT_NE(group, copy);

    // The same key is not enough to make two rows equal, and likewise the same language and text
    // do not make two values equal.
    const FileValueSet row1(QStringLiteral("k"));
    const FileValueSet row2(QStringLiteral("k"));
    EXPECT_NE(row1, row2);
    EXPECT_NE(*makeValue(Language::english(), QStringLiteral("x")), *makeValue(Language::english(), QStringLiteral("x")));
}

TEST(FileGroup, Ordering)
{
    const auto group = [](FileType type, LocalizableStatus status, const char *name, const char *parent) {
        return FileGroup(QString::fromUtf8(name), QString::fromUtf8(parent), {makeFile(Language::english(), type)},
                         status);
    };
    const FileGroup strings = group(FileType::strings, LocalizableStatus::unloaded, "b", "x");
    // Its names "a" and "a" would put it first, so only the unlocalized status can move it behind
    // the other strings group.
    const FileGroup stringsUnlocalized = group(FileType::strings, LocalizableStatus::unlocalized, "a", "a");
    // Unlocalized and named "z", yet expected first: "storyboard" sorts before "strings" as text,
    // and the type outranks both status and name.
    const FileGroup storyboard = group(FileType::storyboard, LocalizableStatus::unlocalized, "z", "z");
    const FileGroup stringsSameName = group(FileType::strings, LocalizableStatus::ready, "b", "y");

    EXPECT_LT(storyboard, strings);                // type text first
    EXPECT_LT(strings, stringsUnlocalized);        // then unlocalized last
    EXPECT_LT(strings, stringsSameName);           // then name, then parent name
    // A group must not come before itself; sorting algorithms require this of a less-than.
    EXPECT_FALSE(strings < strings);
    EXPECT_GE(stringsUnlocalized, strings);
}

TEST(Rows, SortedByDescriptors)
{
    // Comparators give a negative, zero or positive number. Zero passes the decision on to the
    // next descriptor.
    const auto byKey = [](const FileValueSet &a, const FileValueSet &b) { return a.key.compare(b.key); };
    const auto byComment = [](const FileValueSet &a, const FileValueSet &b) {
        return a.comment.compare(b.comment);
    };
    // Both keys and comments repeat, so each single criterion leaves ties that only the second can
    // settle.
    const QList<FileValueSetPtr> rows = {makeRow(QStringLiteral("b"), {}, QStringLiteral("2")),
                                         makeRow(QStringLiteral("a"), {}, QStringLiteral("2")),
                                         makeRow(QStringLiteral("c"), {}, QStringLiteral("1")),
                                         makeRow(QStringLiteral("a"), {}, QStringLiteral("1"))};

    EXPECT_EQ(keys(sorted(rows, {{byKey, true}})), QStringLiteral("a a b c"));
    EXPECT_EQ(keys(sorted(rows, {{byKey, false}})), QStringLiteral("c b a a"));
    // Comments descending put the rows with "2" first, b and a, which the key turns into a b;
    // those with "1" follow as a c. The comment of the first row then tells which of the two "a"
    // rows came first.
    const QList<FileValueSetPtr> twoKeys = sorted(rows, {{byComment, false}, {byKey, true}});
    EXPECT_EQ(keys(twoKeys), QStringLiteral("a b a c"));
    EXPECT_EQ(twoKeys[0]->comment, QStringLiteral("2"));

    // No descriptor, or none that tells rows apart: no pair is in order, rows stay as they were.
    EXPECT_FALSE(rowsInOrder(*rows[0], *rows[1], {}));
    // The lists compare by pointer, so this checks that the very same rows kept their places,
    // including the two with key "a".
    EXPECT_EQ(sorted(rows, {}), rows);
    const auto same = [](const FileValueSet &, const FileValueSet &) { return 0; };
    EXPECT_EQ(sorted(rows, {{same, true}, {same, false}}), rows);
}
