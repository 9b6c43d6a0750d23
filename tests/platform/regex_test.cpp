/*
 * Checks the Regex wrapper through compile, match, replace and enumerate calls on small subjects.
 * Compiling and matching both return a result that may hold an error, so each is tested before its
 * value is used. firstMatch nests an optional inside that result, which keeps "no match" apart
 * from "matching failed". A match holds ranges, not text, so captured() needs the same subject
 * passed again.
 */
#include "platform/regex/regex.h"

#include <gtest/gtest.h>

using namespace varnolt;

TEST(Regex, RangesAreUtf16OffsetsOfTheQString)
{
    // The emoji is two UTF-16 units; "é" written as e + combining accent is two characters.
    const QString subject = QStringLiteral("😀 cafe\u0301 😀 cafe\u0301");
    auto re = Regex::compile(QStringLiteral("cafe\u0301"));
    ASSERT_TRUE(re);
    auto all = re->matches(subject);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2);
    EXPECT_EQ(all->at(0).range(), (TextRange{3, 5}));
    // The first emoji takes units 0-1 and a space 2, so the first word covers 3-7; space, emoji,
    // space fill 8-11 and the second starts at 12.
    EXPECT_EQ(all->at(1).range(), (TextRange{12, 5}));
    EXPECT_EQ(subject.mid(all->at(1).range().location, 5), QStringLiteral("cafe\u0301"));
}

TEST(Regex, GroupsAndTemplateReplace)
{
    auto re = Regex::compile(QStringLiteral("\"(.*?)\"\\s*=\\s*\"(.*?)\";"));
    ASSERT_TRUE(re);
    const QString line = QStringLiteral("\"greeting\" = \"Hello\";");
    auto m = re->firstMatch(line);
    ASSERT_TRUE(m && m->has_value());
    EXPECT_EQ((*m)->captured(line, 1), QStringLiteral("greeting"));
    EXPECT_EQ((*m)->captured(line, 2), QStringLiteral("Hello"));
    // The quotes and semicolon vanish because they are part of the match being replaced.
    EXPECT_EQ(re->replaceAll(line, QStringLiteral("$2=$1")).value(), QStringLiteral("Hello=greeting"));

    auto optional = Regex::compile(QStringLiteral("a(b)?c"));
    auto m2 = optional->firstMatch(QStringLiteral("ac"));
    // The match succeeds without group 1, which must read as not found rather than as an empty
    // capture.
    EXPECT_FALSE((*m2)->range(1).isFound());
}

TEST(Regex, PatternErrorsAreReportedNotThrown)
{
    for (const char *bad : {"(", "[a-", "a{2,1}", "\\"}) {
        auto re = Regex::compile(QString::fromLatin1(bad));
        ASSERT_FALSE(re) << bad;
        EXPECT_FALSE(re.error().isEmpty());
    }
}

TEST(Regex, LongInputDoesNotOverflowTheStack)
{
    // A 60,000-character block comment through a lazy dot-all pattern backtracks deeply.
    const QString subject = QStringLiteral("/*") + QString(60000, u'x') + QStringLiteral("*/\"k\" = \"v\";");
    auto re = Regex::compile(QStringLiteral("/\\*(.|\\n)*?\\*/"));
    ASSERT_TRUE(re);
    auto m = re->firstMatch(subject);
    ASSERT_TRUE(m) << m.error().toStdString();
    ASSERT_TRUE(m->has_value());
    EXPECT_EQ((*m)->range().length, 60004);
}

TEST(Regex, TimeLimitStopsARunawayPattern)
{
    auto re = Regex::compile(QStringLiteral("(a+)+$"));
    ASSERT_TRUE(re);
    re->setTimeLimit(50);
    auto m = re->firstMatch(QString(40, u'a') + u'b');
    // The final b defeats $, so the nested repeats try exponentially many splits of 40 letters;
    // running out of time is an error, not an empty optional.
    EXPECT_FALSE(m);
}

TEST(Regex, EscapedPatternMatchesItself)
{
    // The \E in the second text would end a \Q...\E quotation early.
    for (const QString &text : {QStringLiteral("a.b*c"), QStringLiteral("x\\Ey"), QStringLiteral("(😀)")}) {
        auto re = Regex::compile(Regex::escapedPattern(text));
        ASSERT_TRUE(re);
        EXPECT_TRUE(re->matchesWhole(text)) << text.toStdString();
    }
}

TEST(Regex, MatcherReusedOverSubjectsAgreesWithEnumerate)
{
    auto re = Regex::compile(QStringLiteral("\\bab\\w*"), Regex::caseInsensitive);
    ASSERT_TRUE(re);
    // Built once outside the loop, so state left over from one subject would show in the next.
    Regex::Matcher matcher(*re);
    for (const QString &subject : {QStringLiteral("Abc abd"), QString(), QStringLiteral("😀ab"), QStringLiteral("xab")}) {
        QList<TextRange> viaMatcher, viaRegex;
        ASSERT_TRUE(matcher.enumerate(subject, [&](const RegexMatch &m) {
            viaMatcher.push_back(m.range());
            return true;
        }));
        ASSERT_TRUE(re->enumerate(subject, [&](const RegexMatch &m) {
            viaRegex.push_back(m.range());
            return true;
        }));
        EXPECT_EQ(viaMatcher, viaRegex) << subject.toStdString();
    }
}
