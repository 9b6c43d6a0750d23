#include "platform/ibtool/ibtool.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

using namespace varnolt;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VARNOLT_FIXTURES "/ibtool/") + name;
}

} // namespace

// Every row of the table, keyed and commented as ibtool writes them, in key order.
TEST(IbtoolExtractor, GivesTheStringsIbtoolGives)
{
    for (const auto *name :
         {"Rows.storyboard", "Rows.xib", "XcodeKeys.storyboard", "XcodeKeys.xib", "Nested.storyboard", "Nested.xib"}) {
        SCOPED_TRACE(name);
        const auto path = fixture(QString::fromLatin1(name));
        auto text = ibtool::generateStringsFile(path);
        ASSERT_TRUE(text.has_value()) << text.error().toStdString();
        EXPECT_EQ(QString::fromUtf8(*text),
                  QString::fromUtf8(test::readFileBytes(path + QStringLiteral(".strings"))));
    }
}

TEST(IbtoolExtractor, EscapesValuesAsStringsAndLeavesOutWhatIbtoolDoes)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<document targetRuntime="MacOSX.Cocoa"><objects>
  <popUpButtonCell key="cell" title="Item 1" userLabel="Menu" identifier="pick" id="puc-1"/>
  <label text="a\b&#10;c&#9;&quot;&amp;&lt;" userLabel="Greeting" id="lbl-1"/>
  <tableHeaderCell key="headerCell" title="No owner"/>
  <segment title="No control"/>
</objects></document>)";
    auto text = ibtool::extractStrings(xml);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(QString::fromUtf8(*text),
              QStringLiteral("\n/* Class = \"NSLabel\"; text = \"a\\\\b\\nc\\t\\\"&<\"; ObjectID = \"lbl-1\"; */\n"
                             "\"lbl-1.text\" = \"a\\\\b\\nc\\t\\\"&<\";\n"));
}

TEST(IbtoolExtractor, RefusesWhatIsNoXml)
{
    EXPECT_FALSE(ibtool::extractStrings("<document><label text=\"a\" id=\"x\"></document>").has_value());
    EXPECT_FALSE(ibtool::extractStrings("").has_value());
    EXPECT_FALSE(ibtool::generateStringsFile(fixture(QStringLiteral("missing.storyboard"))).has_value());
}
