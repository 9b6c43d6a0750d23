#include "formats/xml/xmlspans.h"
#include "xmlspans_check.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::xmlspans;
using varnolt::test::mismatchWithPugixml;

namespace {

QByteArray text(QByteArrayView bytes, Span span)
{
    return view(bytes, span).toByteArray();
}

/// The first element named `name` in document order.
const Node &element(QByteArrayView bytes, const Document &document, QByteArrayView name)
{
    for (const Node &node : document.nodes) {
        if (node.kind == NodeKind::element && view(bytes, node.name) == name)
            return node;
    }
    static const Node none;
    ADD_FAILURE() << "no element " << name.toByteArray().constData();
    return none;
}

} // namespace

// Where each part of an element lies: tags, attribute values with their quotes, content.
TEST(XmlSpans, ElementParts)
{
    const QByteArray bytes = "<?xml version=\"1.0\"?>\n<r>\n  <s name='a' x = \"b > c\">T &amp; <b>J</b></s>\n  <e/>\n</r>\n";
    const auto document = index(bytes);
    ASSERT_TRUE(document) << document.error().description.toStdString();
    const Node &s = element(bytes, *document, "s");
    EXPECT_EQ(text(bytes, s.startTag), "<s name='a' x = \"b > c\">");
    EXPECT_EQ(text(bytes, s.inner), "T &amp; <b>J</b>");
    EXPECT_EQ(text(bytes, s.endTag), "</s>");
    EXPECT_EQ(text(bytes, s.whole), "<s name='a' x = \"b > c\">T &amp; <b>J</b></s>");
    ASSERT_EQ(s.attributes.size(), 2);
    EXPECT_EQ(text(bytes, s.attributes[0].value), "'a'");
    EXPECT_EQ(text(bytes, s.attributes[1].name), "x");
    EXPECT_EQ(text(bytes, s.attributes[1].value), "\"b > c\"");
    EXPECT_EQ(text(bytes, s.attributes[1].whole), "x = \"b > c\"");
    EXPECT_EQ(nodeText(bytes, *document, int(&s - document->nodes.data())), QStringLiteral("T & J"));

    const Node &e = element(bytes, *document, "e");
    EXPECT_TRUE(e.selfClosing);
    EXPECT_EQ(text(bytes, e.whole), "<e/>");
    EXPECT_TRUE(e.inner.isEmpty());

    ASSERT_EQ(document->topLevel.size(), 2); // declaration and root; text outside is no node
    EXPECT_EQ(document->nodes[document->topLevel[0]].kind, NodeKind::declaration);
    EXPECT_EQ(document->root, document->topLevel[1]);
}

// Comments, CDATA, DOCTYPE (with an internal subset) and processing instructions.
TEST(XmlSpans, OtherNodes)
{
    const QByteArray bytes = "<!DOCTYPE r [<!ENTITY e \"x>\"> <!-- ] > -->]>\n<r><!-- c - d --><![CDATA[<a> & ]]><?pi data?></r>";
    const auto document = index(bytes);
    ASSERT_TRUE(document) << document.error().description.toStdString();
    const Node &doctype = document->nodes[document->topLevel[0]];
    EXPECT_EQ(doctype.kind, NodeKind::doctype);
    EXPECT_EQ(text(bytes, doctype.whole), "<!DOCTYPE r [<!ENTITY e \"x>\"> <!-- ] > -->]>");
    const Node &root = document->nodes[document->root];
    ASSERT_EQ(root.children.size(), 3);
    const Node &comment = document->nodes[root.children[0]];
    EXPECT_EQ(comment.kind, NodeKind::comment);
    EXPECT_EQ(text(bytes, comment.inner), " c - d ");
    const Node &cdata = document->nodes[root.children[1]];
    EXPECT_EQ(cdata.kind, NodeKind::cdata);
    EXPECT_EQ(text(bytes, cdata.inner), "<a> & ");
    const Node &pi = document->nodes[root.children[2]];
    EXPECT_EQ(pi.kind, NodeKind::processingInstruction);
    EXPECT_EQ(text(bytes, pi.name), "pi");
    EXPECT_FALSE(mismatchWithPugixml(bytes, *document));

    // pugixml takes the declaration's name in any letter case (found by the fuzz entry).
    const QByteArray upper = "<?XmL version=\"1.0\"?><r/>";
    const auto declared = index(upper);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->nodes[declared->topLevel[0]].kind, NodeKind::declaration);
    EXPECT_FALSE(mismatchWithPugixml(upper, *declared));
}

// Decoding gives what pugixml gives: the five entities and character references expanded,
// others kept, line ends normalised, white space in attributes as spaces.
TEST(XmlSpans, Decoding)
{
    struct Case {
        QByteArray raw;
        QString text;
        QString attribute;
    };
    const Case cases[] = {
        {"Tom &amp; Jerry", u"Tom & Jerry"_qs, u"Tom & Jerry"_qs},
        {"&lt;&gt;&apos;&quot;", u"<>'\""_qs, u"<>'\""_qs},
        {"&#8230;&#x1F600;", u"…😀"_qs, u"…😀"_qs},
        {"&nbsp; &#xZZ; & &#12", u"&nbsp; &#xZZ; & &#12"_qs, u"&nbsp; &#xZZ; & &#12"_qs},
        {"a\r\nb\rc\td", u"a\nb\nc\td"_qs, u"a b c d"_qs},
        // A U+FEFF after a reference, a line end or a tab is text, not a byte order mark.
        {"x&amp;\xEF\xBB\xBFy", u"x&\uFEFFy"_qs, u"x&\uFEFFy"_qs},
        {"a\r\xEF\xBB\xBF\t\xEF\xBB\xBF\n\xEF\xBB\xBF", u"a\n\uFEFF\t\uFEFF\n\uFEFF"_qs,
         u"a \uFEFF \uFEFF \uFEFF"_qs},
        {"\xEF\xBB\xBF\xEF\xBB\xBFz", u"\uFEFF\uFEFFz"_qs, u"\uFEFF\uFEFFz"_qs},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeText(c.raw), c.text) << c.raw.constData();
        EXPECT_EQ(decodeAttribute(c.raw), c.attribute) << c.raw.constData();
        const QByteArray document = "<r a=\"" + c.raw + "\">" + c.raw + "</r>";
        const auto indexed = index(document);
        ASSERT_TRUE(indexed);
        EXPECT_FALSE(mismatchWithPugixml(document, *indexed)) << c.raw.constData();
    }
    EXPECT_EQ(decodeLiteral("a &amp;\r\nb"), u"a &amp;\nb"_qs);
}

// pugixml alone decides well-formedness; the error says where, in lines and columns.
TEST(XmlSpans, Errors)
{
    struct Case {
        QByteArray bytes;
        int line;
        int column = 0; // 0: not checked
    };
    const Case cases[] = {
        {"", 1},
        {"<r>\n  <a>\n</r>", 3},
        {"<r>\n<1/></r>", 2},
        {"<r>\xC3\x28</r>", 1, 4}, // not UTF-8: the place of the first bad byte
        {"<r>\n  <a>\xC3\xA9\xC3\xA9\xE0\x80\x80</a></r>", 2, 8}, // an overlong form after two letters
        {"<r>\n\n\xED\xA0\x80</r>", 3, 1}, // a surrogate
        {QByteArray("<r>\n</r>\0<r>", 10), 2}, // pugixml would end the document at the NUL
        // pugixml ends this DOCTYPE before "<s/>"; a writer must not see another document.
        {"<!DOCTYPE[><s/>>", 1},
        // Nodes of one shape at different places: pugixml's element is the one inside the
        // brackets, the index's the one after the DOCTYPE it ends further on.
        {"<!DOCTYPE[>[<a/>>\"<?x \"><a/><?" "?>", 1},
        {"<!DOCTYPE[>[<resources><string name=\"k\">p</string></resources>>\"<?x \">"
         "<resources><string name=\"k\">i</string></resources><?" "?>", 1},
    };
    for (const Case &c : cases) {
        const auto document = index(c.bytes);
        ASSERT_FALSE(document) << c.bytes.constData();
        EXPECT_EQ(document.error().line, c.line) << c.bytes.constData();
        if (c.column > 0) {
            EXPECT_EQ(document.error().column, c.column) << c.bytes.constData();
        }
        EXPECT_FALSE(document.error().description.isEmpty());
    }
}

// Hostile nesting neither exhausts the stack of the index nor of its text.
TEST(XmlSpans, DeepNesting)
{
    const int depth = 100000;
    const QByteArray bytes = QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
    const auto document = index(bytes);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->nodes.size(), depth + 1);
    EXPECT_EQ(nodeText(bytes, *document, 0), u"x"_qs);
}

TEST(XmlSpans, LineEnding)
{
    EXPECT_EQ(lineEnding("<r>\r\n</r>"), "\r\n");
    EXPECT_EQ(lineEnding("<r>\n</r>\r\n"), "\n");
    EXPECT_EQ(lineEnding("<r/>"), "\n");
}

// On every Android fixture the ranges, decoded, give pugixml's text.
TEST(XmlSpans, AgreesWithPugixmlOnFixtures)
{
    int compared = 0;
    QDirIterator it(QStringLiteral(VARNOLT_FIXTURES "/android"), {QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto document = index(bytes);
        if (!document)
            continue; // the fixtures of broken files
        const auto mismatch = mismatchWithPugixml(bytes, *document);
        EXPECT_FALSE(mismatch) << path.toStdString() << ": " << mismatch.value_or(QString()).toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 5);
}
