// A language added in the window where a file already is (one the Xcode project does not
// reference): the new column shows that file's values, typing into it changes one line of the file,
// and Undo gives the bytes back. The steps taken before the language came no longer apply.

#include "tablesupport.h"

#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kFrench = "/* Title of the cart screen */\n\"cart_title\" = \"Panier\";\n\n\"checkout\" = \"Payer\";\n\n"
                           "\"Banana\" = \"Banane\";\n\"apple\" = \"Pomme\";\n\"only_de\" = \"Seulement\";\n";

void typeInto(TableWindow &t, const QString &key, const QString &column, const QString &text)
{
    const QRect rect = t.cellRect(key, column);
    QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(t.view().viewport(), Qt::LeftButton, {}, rect.center());
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<CellTextEditor *>(editor)) << "no cell editor opened";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

TEST(AddLanguageWindow, AFileAlreadyThereShowsItsValuesAndIsEditedInPlace)
{
    TableWindow t(QStringLiteral("editor/Shop"), QSize(1100, 420));
    const QString french = t.fx.root() + u"/App/fr.lproj/Localizable.strings"_s;
    ASSERT_TRUE(writeFileBytes(french, kFrench));
    ASSERT_TRUE(t.open());

    typeInto(t, u"apple"_s, u"de"_s, u"Apfelkuchen"_s);
    ASSERT_EQ(t.cell(u"apple"_s, u"de"_s), u"Apfelkuchen"_s);
    ASSERT_EQ(t.undo().count(), 1);
    ASSERT_TRUE(t.waitForSaves());

    // As the parameter pane asks for it.
    QSet<Language> languages = t.vm().supportLangs.value();
    languages.insert(Language::french());
    t.vm().supportLangs.set(languages);
    t.vm().supportLangAction.set(std::pair{Language::french(), false});
    ASSERT_TRUE(runUntil([&] { return t.model().columnOf(u"fr"_s) >= 0; }, 5000));
    EXPECT_EQ(t.undo().count(), 0) << "the group's files changed: earlier steps no longer apply";
    EXPECT_EQ(t.column(u"fr"_s), u"Pomme,Banane,Panier,Payer,Seulement"_s) << t.keys().toStdString();
    EXPECT_EQ(readFileBytes(french), kFrench);
    t.screenshot(u"addlanguage_kept_file"_s);

    typeInto(t, u"apple"_s, u"fr"_s, u"Pomme verte"_s);
    ASSERT_TRUE(t.waitForSaves());
    QByteArray edited = kFrench;
    edited.replace("\"Pomme\"", "\"Pomme verte\"");
    EXPECT_EQ(readFileBytes(french).toStdString(), edited.toStdString());

    QTest::keyClick(&t.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(t.cell(u"apple"_s, u"fr"_s), u"Pomme"_s);
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_EQ(readFileBytes(french).toStdString(), kFrench.toStdString());
    EXPECT_TRUE(t.fx.ui->shownErrors().isEmpty());
}
