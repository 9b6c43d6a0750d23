/*
 * Checks, with tables of strings, the pure text functions that stand between a strings file and a
 * translation engine. cleaned() takes file escapes out of a source before it is sent, and
 * escaped() puts them back into the answer with the source as its guide. markupPieces() and
 * placeholders() take a text apart, and problem() compares source and answer and returns either
 * nothing or the message to show. Most samples are raw literals, so a backslash in them is a real
 * character of the text.
 */
#include "translation/translateanswer.h"

#include "text/uitext.h"

#include <gtest/gtest.h>

using namespace varnolt;
using namespace Qt::StringLiterals;
namespace TA = varnolt::TranslateAnswer;

TEST(TranslateAnswer, CleaningKeepsOnlyTheEscapesEnginesMustKeep)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {uR"(say \"hi\")"_s, uR"(say "hi")"_s},
        {uR"(a\nb)"_s, uR"(a\nb)"_s},
        // An escaped backslash is one backslash in the text sent.
        {uR"(C:\\dir)"_s, uR"(C:\dir)"_s},
        {uR"(a\\nb)"_s, uR"(a\nb)"_s},
        {uR"(end\)"_s, u"end"_s},
        {uR"(\u0041 \t \'x\')"_s, uR"(\u0041 \t 'x')"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TA::cleaned(c.in), c.out) << c.in.toStdString();
}

TEST(TranslateAnswer, EscapingGivesBackWhatTheSourceEscaped)
{
    // The source decides how a backslash in the answer is read. C:\new becomes C:\\new when the
    // source has C:\\new, but Zeile\nZwei stays as it is because its source has a plain \n. In
    // a\b\c the \b is kept, while the backslash before c is doubled.
    const struct {
        QString answer;
        QString source;
        bool markup;
        QString expected;
    } cases[] = {
        {uR"(l'"a" b)"_s, u"x"_s, false, uR"(l\'\"a\" b)"_s},
        {u"a\nb"_s, u"x"_s, false, u"a\nb"_s},
        // A quote the answer escaped already stays escaped: another backslash would end the value.
        {uR"(\"x\")"_s, u"x"_s, false, uR"(\"x\")"_s},
        // The escaped backslash of the source is escaped again, whatever letter follows it.
        {uR"(C:\dir)"_s, uR"(C:\\dir)"_s, false, uR"(C:\\dir)"_s},
        {uR"(C:\new)"_s, uR"(C:\\new)"_s, false, uR"(C:\\new)"_s},
        // Line breaks written as \n stay \n; next to an escaped backslash both keep their sense.
        {uR"(Zeile\nZwei)"_s, uR"(Line\nTwo)"_s, false, uR"(Zeile\nZwei)"_s},
        {uR"(\n in C:\new)"_s, uR"(\n in C:\\new)"_s, false, uR"(\n in C:\\new)"_s},
        {uR"(C:\new.\nOK)"_s, uR"(C:\\new.\nOK)"_s, false, uR"(C:\\new.\nOK)"_s},
        {uR"(\u00e9 \t)"_s, uR"(\u00e9 \t)"_s, false, uR"(\u00e9 \t)"_s},
        // A lone backslash the engine adds is text, not an escape.
        {uR"(a\b\c)"_s, u"abc"_s, false, uR"(a\b\\c)"_s},
        // In markup the quotes inside tags are the markup's own.
        {uR"(Voir <a href="https://example.org">l'exemple</a>.)"_s, uR"(See <a href="https://example.org">the example</a>.)"_s,
         true, uR"(Voir <a href="https://example.org">l\'exemple</a>.)"_s},
        {uR"(<xliff:g id="n" example='3'>%1$d</xliff:g> "Tage")"_s, uR"(<xliff:g id="n" example='3'>%1$d</xliff:g> days)"_s,
         true, uR"(<xliff:g id="n" example='3'>%1$d</xliff:g> \"Tage\")"_s},
        // Without markup the same text is all text.
        {uR"(<a href="x">)"_s, u"x"_s, false, uR"(<a href=\"x\">)"_s},
    };
    // The third argument turns on the protection of tags: with it, quotes in attributes stay bare
    // and those in the text around them are escaped.
    for (const auto &c : cases)
        EXPECT_EQ(TA::escaped(c.answer, c.source, c.markup), c.expected) << c.answer.toStdString();
}

TEST(TranslateAnswer, MarkupIsCutIntoTextAndTagsOnlyWhenWellFormed)
{
    using Piece = TA::MarkupPiece;
    // Comments and CDATA sections count as tags and stay in one piece, so the <x> inside CDATA
    // isn't parsed.
    const auto pieces = TA::markupPieces(uR"(a <b>bold</b><br/> <!-- c --><![CDATA[<x>]]>)"_s);
    ASSERT_TRUE(pieces);
    // Joined in order, the pieces give back the input. No empty text piece stands between </b> and
    // <br/>, which touch.
    EXPECT_EQ(*pieces, (QList<Piece>{{false, u"a "_s},
                                     {true, u"<b>"_s},
                                     {false, u"bold"_s},
                                     {true, u"</b>"_s},
                                     {true, u"<br/>"_s},
                                     {false, u" "_s},
                                     {true, u"<!-- c -->"_s},
                                     {true, u"<![CDATA[<x>]]>"_s}}));
    // One broken form each: escaped attribute quotes, a tag left open, a stray end tag, crossed
    // tags, a bare <, an unquoted value, an unclosed quote and an unclosed comment. The
    // backslashes are part of the text in the raw literal alone.
    for (const QString &broken : {uR"(<a href=\"x\">y</a>)"_s, u"<b>open"_s, u"</b>"_s, u"<b><i>x</b></i>"_s,
                                  u"a < b"_s, u"<a href=x>y</a>"_s, u"<a href=\"x>y</a>"_s, u"<!-- open"_s})
        EXPECT_FALSE(TA::markupPieces(broken)) << broken.toStdString();
    // A bare & or > doesn't make a text malformed, though a bare < does.
    EXPECT_TRUE(TA::markupPieces(u"no tags & no trouble > none"_s));
}

TEST(TranslateAnswer, PlaceholdersAreFoundInEveryFormTheFilesUse)
{
    // The expected lists are sorted and not in order of appearance, so two texts can be compared
    // even if translation moved their words. printf allows a blank as a flag, so "% o" in "50%
    // off" could pass for a specifier and has to be ruled out. In markup an xliff:g element counts
    // as a whole, besides the %s inside it.
    const struct {
        QString text;
        bool markup;
        QStringList expected;
    } cases[] = {
        {u"%1$s of %2$d, %@ and %lld, 100%% sure"_s, false, {u"%%"_s, u"%1$s"_s, u"%2$d"_s, u"%@"_s, u"%lld"_s}},
        {u"%.2f %5d %-3s %ld"_s, false, {u"%-3s"_s, u"%.2f"_s, u"%5d"_s, u"%ld"_s}},
        // A percent sign before a blank or a word is text.
        {u"50% off, 100 %"_s, false, {}},
        {u"{name} has {{ count }} of {0}, {not a name}"_s, false, {u"{0}"_s, u"{name}"_s, u"{{ count }}"_s}},
        {uR"(<xliff:g id="app" example="K-9">%s</xliff:g> is ready)"_s, true,
         {u"%s"_s, uR"(<xliff:g id="app" example="K-9">%s</xliff:g>)"_s}},
        // Not markup: the same text has only its specifier.
        {uR"(<xliff:g id="app">%s</xliff:g>)"_s, false, {u"%s"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TA::placeholders(c.text, c.markup), c.expected) << c.text.toStdString();
}

TEST(TranslateAnswer, AnAnswerThatLosesMarkupOrPlaceholdersSaysWhy)
{
    const QString link = uR"(Found at <a href="https://example.org">example.org</a>.)"_s;
    // Markup is judged before placeholders: changing id="n" to id="anzahl" alters the tag and the
    // element alike, and the markup message wins. With the tags intact but "Tage" moved inside the
    // element, the element counts as lost. A swap of %2$s for %2$d loses one placeholder and adds
    // another, and the loss is reported.
    const struct {
        QString source;
        QString answer;
        bool markup;
        std::optional<QString> problem;
    } cases[] = {
        {link, uR"(Zu finden unter <a href="https://example.org">example.org</a>.)"_s, true, std::nullopt},
        {link, uR"(Zu finden unter <a href=\"https://example.org\">example.org</a>.)"_s, true,
         UIText::text(u"translate_answer_markup_broken")},
        {link, uR"(Zu finden unter <a href="https://example.org">example.org.)"_s, true,
         UIText::text(u"translate_answer_markup_broken")},
        {link, uR"(Zu finden unter <b>example.org</b>.)"_s, true, UIText::text(u"translate_answer_markup_changed")},
        {link, uR"(Zu finden unter <a href="https://beispiel.de">example.org</a>.)"_s, true,
         UIText::text(u"translate_answer_markup_changed")},
        // Plain text is never read as markup.
        {u"a < b"_s, u"a < b"_s, false, std::nullopt},
        {u"%1$s of %2$s"_s, u"%2$s von %1$s"_s, false, std::nullopt},
        {u"%1$s of %2$s"_s, u"%1$s von %2$d"_s, false, UIText::format(u"translate_answer_placeholder_lost", u"%2$s"_s)},
        {u"Hello %@"_s, u"Hallo"_s, false, UIText::format(u"translate_answer_placeholder_lost", u"%@"_s)},
        {u"Hello {name}"_s, u"Hallo {Name}"_s, false, UIText::format(u"translate_answer_placeholder_lost", u"{name}"_s)},
        {u"Hello"_s, u"Hallo %s"_s, false, UIText::format(u"translate_answer_placeholder_added", u"%s"_s)},
        {uR"(<xliff:g id="n">%d</xliff:g> days)"_s, uR"(<xliff:g id="anzahl">%d</xliff:g> Tage)"_s, true,
         UIText::text(u"translate_answer_markup_changed")},
        {uR"(<xliff:g id="n">%d</xliff:g> days)"_s, uR"(<xliff:g id="n">%d Tage</xliff:g>)"_s, true,
         UIText::format(u"translate_answer_placeholder_lost", uR"(<xliff:g id="n">%d</xliff:g>)"_s)},
    };
    // Expected messages come from the same text table as the real ones, so new wording doesn't
    // break the test.
    for (const auto &c : cases)
        EXPECT_EQ(TA::problem(c.source, c.answer, c.markup), c.problem) << c.answer.toStdString();
}
