/*
 * Checks three layers of a Swift code view: the tokenizer, the dark and light colour themes, and
 * the widget that puts them on screen. The tokenizer and theme tests compare plain values at once.
 * The widget tests ask for highlighting and then run the event loop until the result shows,
 * because the colouring happens on another thread. A replaceable highlighter lets a test slow that
 * work down or record the thread it runs on.
 */
#include "gallery.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "uikit/codeview.h"
#include "uikit/swifttokenizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <thread>

namespace varnolt {
namespace {

using K = SwiftTokenKind;

// The kinds of the tokens of `source` with their texts.
QList<std::pair<QString, K>> kinds(const QString &source)
{
    // Text that belongs to no token leaves no entry, so a comparison also pins down what stays
    // uncoloured. For "let x = 42" the list holds "let" and "42", while "x" and "=" are missing.
    QList<std::pair<QString, K>> result;
    for (const SwiftToken &token : tokenizeSwift(source))
        result.append({source.mid(token.start, token.length), token.kind});
    return result;
}

TEST(SwiftTokenizerTest, GivesTheNineKinds)
{
    struct Case {
        QString source;
        QList<std::pair<QString, K>> tokens;
    };
    const QList<Case> cases = {
        {u"let x = 42"_qs, {{u"let"_qs, K::keyword}, {u"42"_qs, K::number}}},
        {u"var s: String = \"hi\""_qs, {{u"var"_qs, K::keyword}, {u"String"_qs, K::type}, {u"\"hi\""_qs, K::string}}},
        {u"print(a.count, .red)"_qs, {{u"print"_qs, K::call}, {u"count"_qs, K::property}, {u".red"_qs, K::dotAccess}}},
        {u"view.layout()"_qs, {{u"layout"_qs, K::call}}},
        {u"#if DEBUG"_qs, {{u"#if"_qs, K::preprocessing}, {u"DEBUG"_qs, K::type}}},
        {u"// note\nx"_qs, {{u"// note"_qs, K::comment}}},
        {u"/* a /* b */ c */ 1"_qs, {{u"/* a /* b */ c */"_qs, K::comment}, {u"1"_qs, K::number}}},
        {u"\"a \\(f(1)) b\""_qs,
         {{u"\"a "_qs, K::string}, {u"f"_qs, K::call}, {u"1"_qs, K::number}, {u") b\""_qs, K::string}}},
        {u"\"\"\"\nline \"q\"\n\"\"\" 0x1F"_qs, {{u"\"\"\"\nline \"q\"\n\"\"\""_qs, K::string}, {u"0x1F"_qs, K::number}}},
        {u"@objc func f()"_qs, {{u"@objc"_qs, K::keyword}, {u"func"_qs, K::keyword}, {u"f"_qs, K::call}}},
        {u"\"open"_qs, {{u"\"open"_qs, K::string}}},
        {u"/* open"_qs, {{u"/* open"_qs, K::comment}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kinds(c.source), c.tokens) << c.source.toStdString();
}

TEST(CodeThemeTest, BothThemesHaveThePartsColoursExactly)
{
    struct Row {
        std::optional<K> kind; // none: plain text
        std::array<int, 3> dark;
        std::array<int, 3> light;
    };
    // One row for plain text and one for each of the nine kinds. The property row repeats the call
    // row in both themes, so these two kinds cannot be told apart by colour.
    const QList<Row> rows = {
        {std::nullopt, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}}, {K::keyword, {0xFC, 0x5F, 0xA3}, {0x9B, 0x23, 0x93}},
        {K::string, {0xFC, 0x6A, 0x5D}, {0xC4, 0x1A, 0x16}},    {K::type, {0xD0, 0xA8, 0xFF}, {0x39, 0x00, 0xA0}},
        {K::call, {0x67, 0xB7, 0xA4}, {0x32, 0x6D, 0x74}},      {K::number, {0xD0, 0xBF, 0x69}, {0x1C, 0x00, 0xCF}},
        {K::comment, {0x6C, 0x79, 0x86}, {0x5D, 0x6C, 0x79}},   {K::property, {0x67, 0xB7, 0xA4}, {0x32, 0x6D, 0x74}},
        {K::dotAccess, {0x9E, 0xF1, 0xDD}, {0x1C, 0x46, 0x4A}}, {K::preprocessing, {0xFD, 0x8F, 0x3F}, {0x64, 0x38, 0x20}},
    };
    const QFont font = codeFont();
    const CodeTheme dark = darkCodeTheme(font);
    const CodeTheme light = lightCodeTheme(font);
    // Together with the nine lookups in the loop, the size rules out an extra kind that no row
    // describes.
    EXPECT_EQ(dark.tokenColors.size(), 9u);
    EXPECT_EQ(light.tokenColors.size(), 9u);
    for (const Row &row : rows) {
        const QColor d = row.kind ? dark.tokenColors.at(*row.kind) : dark.plainText;
        const QColor l = row.kind ? light.tokenColors.at(*row.kind) : light.plainText;
        EXPECT_EQ(QList<int>({d.red(), d.green(), d.blue()}), QList<int>(row.dark.begin(), row.dark.end()));
        EXPECT_EQ(QList<int>({l.red(), l.green(), l.blue()}), QList<int>(row.light.begin(), row.light.end()));
        EXPECT_FLOAT_EQ(l.alphaF(), 1.0f);
        // Plain text in the dark theme is white at 85 per cent opacity, while the token colours
        // are opaque. The exact 0.85 cannot be stored: 0.85 * 65535 is 55704.75, kept as 55705,
        // which reads back as about 0.850004 and lies within the tolerance.
        EXPECT_NEAR(d.alphaF(), row.kind ? 1.0 : 0.85, 1.0 / 65535); // QColor keeps 16 bits a channel
    }
    // Both backgrounds are fully transparent, yet the dark one still carries its red, green and
    // blue values, which are compared next.
    EXPECT_EQ(dark.background.alpha(), 0);
    EXPECT_EQ(light.background.alpha(), 0);
    EXPECT_EQ(QList<int>({dark.background.red(), dark.background.green(), dark.background.blue()}),
              QList<int>({0x1F, 0x1F, 0x24}));
    EXPECT_EQ(dark.font, font);
    EXPECT_EQ(font.pointSizeF(), 13);
    // Columns line up: what matters, whatever the font set calls fixed-pitch.
    const QFontMetricsF metrics(font);
    // Without this check a font that reports zero for every width would pass the equality checks
    // that follow.
    EXPECT_GT(metrics.horizontalAdvance(u'i'), 0);
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'.'));
    // A proportional font is the counter-example: it shows that hasEqualAdvances can also answer
    // false. The style hint steers Qt to another sans-serif font if this family is absent.
    QFont proportional(QStringLiteral("DejaVu Sans"));
    proportional.setStyleHint(QFont::SansSerif);
    EXPECT_FALSE(hasEqualAdvances(proportional));
}

// The colour shown for the character at `position` of the view's text.
QColor colourAt(CodeView &view, int position)
{
    // Highlighting may sit in the block's layout or in the document itself. Layout ranges are
    // drawn over the document's formats, so they are searched first. Their offsets count from the
    // start of the block, hence the subtraction, and a range ends before start + length.
    const QTextBlock block = view.codeTextView()->document()->findBlock(position);
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (offset >= range.start && offset < range.start + range.length)
            return range.format.foreground().color();
    // charFormat() describes the character before the cursor, so the cursor goes one past the
    // wanted character: position 0 is read from cursor position 1.
    QTextCursor cursor(block);
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

bool highlightDone(CodeView &view, const QString &text)
{
    // The text alone is not enough, since it may already be equal before the new result arrives.
    // isHidden() reports an explicit hide; isVisible() would be false from the start, because the
    // views passed here are never shown.
    return test::runUntil([&] { return view.codeTextView()->toPlainText() == text && view.indicator()->isHidden(); });
}

TEST(CodeViewTest, APaletteSwitchRecoloursCodeInTheOtherTheme)
{
    CodeView view;
    view.resize(400, 200);
    view.code = u"let n = 1"_qs;
    // Shown by hand, so that the hidden state awaited below has to come from the finished request.
    view.indicator()->show();
    view.highlight(u"other text"_qs); // `code` is what an appearance change colours, not this
    ASSERT_TRUE(highlightDone(view, u"other text"_qs));
    const QColor lightKeyword = lightCodeTheme(codeFont()).tokenColors.at(K::keyword);
    const QColor darkKeyword = darkCodeTheme(codeFont()).tokenColors.at(K::keyword);

    // The view now holds "other text", so waiting for the text of `code` proves that the palette
    // change started a new run on it. Position 0 is the "l" of the keyword "let" and position 4 is
    // the plain "n".
    view.setPalette(gallery::darkPalette());
    ASSERT_TRUE(highlightDone(view, view.code));
    EXPECT_EQ(colourAt(view, 0), darkKeyword);
    EXPECT_EQ(colourAt(view, 4), darkCodeTheme(codeFont()).plainText);

    view.setPalette(QApplication::palette());
    // The text stays the same across this switch, so only the colour can tell when the new result
    // is in.
    ASSERT_TRUE(test::runUntil([&] { return colourAt(view, 0) == lightKeyword; }));
    EXPECT_EQ(colourAt(view, 4), QColor(Qt::black));

    // An empty `code` empties the view and stops the indicator.
    view.code.clear();
    view.indicator()->show();
    view.setPalette(gallery::darkPalette());
    ASSERT_TRUE(highlightDone(view, QString()));
}

TEST(CodeViewTest, OfTwoQuickRequestsTheSecondStaysOnScreen)
{
    CodeView view;
    // Atomic because the highlighter increments it off the main thread while the test reads it
    // here.
    std::atomic<int> calls = 0;
    view.setHighlighter([&](const QString &source, const CodeTheme &theme) {
        if (calls++ == 0)
            QThread::msleep(300); // the first request finishes last
        return highlightSwift(source, theme);
    });
    int applied = 0;
    QObject::connect(&view, &CodeView::highlighted, [&] { ++applied; });
    view.highlight(u"first"_qs);
    view.highlight(u"second"_qs);
    // Both runs must have started, yet just one may have been announced: the overtaken result is
    // dropped without a signal.
    ASSERT_TRUE(test::runUntil([&] { return calls == 2 && applied == 1; }));
    // Longer than the 300 ms sleep, so a late first result would have had time to replace the
    // second one.
    test::runFor(500);
    EXPECT_EQ(view.codeTextView()->toPlainText(), u"second"_qs);
    EXPECT_EQ(applied, 1);
}

TEST(CodeViewTest, ColoursHostileSourceOffTheMainThread)
{
    CodeView view;
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    std::atomic<bool> offMain = true;
    std::atomic<uint> stackSize = 0;
    view.setHighlighter([&](const QString &source, const CodeTheme &theme) {
        // Once false this stays false, so a single run on the main thread among the five sources
        // fails the test.
        offMain = offMain && QThread::currentThreadId() != mainThread;
        stackSize = QThread::currentThread()->stackSize();
        return highlightSwift(source, theme);
    });
    QString big;
    // The size counts UTF-16 units, so the text grows to at least 1,048,576 of them, always in
    // whole lines.
    while (big.size() < 1024 * 1024)
        big += u"func f(_ x: Int) -> String { return \"\\(x)\" /* c */ } // line\n"_qs;
    // 20,001 openers come before the first closer, the closers do not match the innermost
    // brackets, and the string is never closed.
    const QString nested = QString(10'000, u'(') + u"\"\\("_qs + QString(10'000, u'[') + QString(10'000, u')');
    for (const QString &source : {big, nested, u"let s = \"never closed"_qs, u"/* /* never closed */"_qs,
                                  u"\"\\(\\(\\("_qs}) {
        view.highlight(source);
        // Each source has to finish before the next is requested, since a newer request displaces
        // an older one. The message is cut to 40 characters to keep the huge sources out of the
        // log.
        ASSERT_TRUE(highlightDone(view, source)) << source.left(40).toStdString();
    }
    EXPECT_TRUE(offMain);
    // 41,943,040 bytes are 40 * 1024 * 1024. The size is read from the running thread as well as
    // from the constant, so a constant that is never applied would be noticed.
    EXPECT_EQ(stackSize, 41'943'040u);
    EXPECT_EQ(CodeView::threadStackSize, 41'943'040u);
}

TEST(CodeViewTest, PrepareForReuseOnlyMarksTheThread)
{
    CodeView view;
    view.prepareForReuse(); // nothing coloured yet: nothing happens
    view.setHighlighter([](const QString &source, const CodeTheme &theme) {
        // Keeps the run busy long enough for prepareForReuse() to arrive before its result.
        QThread::msleep(100);
        return highlightSwift(source, theme);
    });
    view.highlight(u"let a = 1"_qs);
    view.prepareForReuse();
    EXPECT_TRUE(highlightDone(view, u"let a = 1"_qs)); // the result still arrives
}

TEST(CodeViewTest, Screenshots)
{
    const QString sample = u"import SwiftUI\n\n#if DEBUG\n/// Greets /* nested */ people.\nstruct Greeter: View {\n"
                           "    @State private var count = 42\n    var body: some View {\n"
                           "        Text(\"Hello \\(count) times\")\n            .foregroundColor(.accentColor)\n"
                           "            .padding(self.count > 0x10 ? 8 : 4)\n    }\n}\n#endif\n"_qs;
    std::unique_ptr<QWidget> pair(gallery::lightAndDark([&] {
        auto *view = new CodeView;
        view->setMinimumSize(420, 280);
        view->code = sample;
        view->refreshHighlighting();
        return view;
    }));
    pair->show();
    const QList<CodeView *> views = pair->findChildren<CodeView *>();
    // Colouring finishes later than show(), so a picture taken at once could catch views that are
    // still empty.
    ASSERT_TRUE(test::runUntil([&] {
        return std::all_of(views.begin(), views.end(),
                           [&](CodeView *v) { return v->codeTextView()->toPlainText() == sample; });
    }));
    test::saveScreenshot(pair.get(), u"codeview"_qs);
}

} // namespace
} // namespace varnolt
