/*
 * Searches, tests and rewrites QString text through ICU's C regular-expression API. A pattern is
 * compiled once into a shared engine that serves only as the source of clones: the one-off calls
 * build a RegexRun, which clones it, applies the limits and binds one subject, while a Matcher
 * keeps a single clone and rebinds it for each subject. Both feed the same loop, which turns
 * engine positions into ranges for a visitor. ICU calls do nothing when handed a status that
 * already holds a failure, so a chain of them is checked once, before its result is used.
 */
#include "platform/regex/regex.h"

#include "platform/runtime/queue.h"

#include <unicode/uregex.h>
#include <unicode/utypes.h>

namespace varnolt {

namespace {

// Deep nesting and long inputs (a 60,000-character comment) overflow ICU's default 8 MB
// backtracking stack; the heap-based stack may grow far larger.
constexpr int32_t kStackLimit = 512 * 1024 * 1024;

QString icuError(UErrorCode status)
{
    return QString::fromLatin1(u_errorName(status));
}

// Translates option bits one by one, since the two sets of flags have unrelated values; bits
// without a counterpart here are dropped silently.
uint32_t icuFlags(unsigned options)
{
    uint32_t flags = 0;
    if (options & Regex::caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::dotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & Regex::anchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & Regex::allowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & Regex::ignoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & Regex::useUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

} // namespace

// Owns the compiled engine for every copy of a Regex; the last copy to go closes it. Closing a
// null engine does nothing.
struct Regex::Compiled {
    URegularExpression *re = nullptr;
    ~Compiled() { uregex_close(re); }
};

// Reads every match of the engine's current text.
std::expected<void, QString> enumerateEngine(URegularExpression *re, UErrorCode &status,
                                             const std::function<bool(const RegexMatch &)> &visit);

// One engine bound to one subject for the length of a call.
struct RegexRun {
    URegularExpression *re = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // A constructor cannot return an error, so a failed clone or setting stays in `status`, which
    // must be checked before any result of the run is believed.
    RegexRun(const Regex &regex, const QString &subject)
    {
        re = uregex_clone(regex.m_compiled->re, &status);
        if (U_FAILURE(status))
            return;
        uregex_setStackLimit(re, regex.m_stackLimit > 0 ? regex.m_stackLimit : kStackLimit, &status);
        if (regex.m_timeLimit > 0)
            uregex_setTimeLimit(re, regex.m_timeLimit, &status);
        // ICU reads the QString's UTF-16 buffer in place; the subject outlives the run.
        uregex_setText(re, reinterpret_cast<const UChar *>(subject.utf16()), static_cast<int32_t>(subject.size()),
                       &status);
    }
    ~RegexRun() { uregex_close(re); }
    RegexMatch current();
};

QString RegexMatch::captured(const QString &subject, int group) const
{
    // The ranges hold positions only, so `subject` must be the text that was matched. A group that
    // took no part, or one the pattern does not have, gives a null string.
    const TextRange r = range(group);
    return r.isFound() ? subject.mid(r.location, r.length) : QString();
}

std::expected<Regex, QString> Regex::compile(const QString &pattern, unsigned options)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    URegularExpression *re = uregex_open(reinterpret_cast<const UChar *>(pattern.utf16()),
                                         static_cast<int32_t>(pattern.size()), icuFlags(options), &parseError, &status);
    if (U_FAILURE(status)) {
        uregex_close(re);
        // The offset counts from the start of the pattern; `parseError` begins zeroed, so a
        // failure without a position reads as offset 0.
        return std::unexpected(QStringLiteral("%1 at offset %2").arg(icuError(status)).arg(parseError.offset));
    }
    Regex regex;
    // Copies of the Regex share this engine but carry their own time and stack limits, which is
    // why the limits are applied to the clones and not here.
    regex.m_compiled = std::make_shared<Compiled>();
    regex.m_compiled->re = re;
    regex.m_pattern = pattern;
    return regex;
}

Regex Regex::fixed(const QString &pattern, unsigned options)
{
    auto regex = compile(pattern, options);
    if (!regex)
        fatalError(QStringLiteral("invalid built-in pattern %1: %2").arg(pattern, regex.error()));
    return std::move(*regex);
}

namespace {

RegexMatch currentMatch(URegularExpression *re, UErrorCode &status)
{
    RegexMatch m;
    const int32_t groups = uregex_groupCount(re, &status);
    // ICU's group count leaves out group 0, hence `<=`. For "(a)|(b)" on "b" the count is 2 and
    // the ranges are {0, 1}, {-1, 0} and {0, 1}: the whole match, the unused group and the second
    // group.
    for (int32_t g = 0; g <= groups; ++g) {
        const int32_t start = uregex_start(re, g, &status);
        const int32_t end = uregex_end(re, g, &status);
        m.ranges.push_back(start < 0 ? TextRange{} : TextRange{start, end - start});
    }
    return m;
}

} // namespace

std::expected<void, QString> enumerateEngine(URegularExpression *re, UErrorCode &status,
                                             const std::function<bool(const RegexMatch &)> &visit)
{
    if (U_FAILURE(status))
        return std::unexpected(icuError(status));
    // A false result means either no further match or an engine failure; the check after the loop
    // tells them apart. Matches visited before a failure are not taken back.
    while (uregex_findNext(re, &status)) {
        RegexMatch m = currentMatch(re, status);
        if (U_FAILURE(status))
            break;
        // Stopping at the visitor's wish counts as success, not as an error.
        if (!visit(m))
            return {};
    }
    if (U_FAILURE(status))
        return std::unexpected(icuError(status));
    return {};
}

std::expected<void, QString> Regex::enumerate(const QString &subject,
                                              const std::function<bool(const RegexMatch &)> &visit) const
{
    RegexRun run(*this, subject);
    return enumerateEngine(run.re, run.status, visit);
}

// The limits are read here once, so changing them on the Regex afterwards does not affect this
// matcher. A setup failure is kept as text and returned by each later `enumerate`.
Regex::Matcher::Matcher(const Regex &regex)
{
    UErrorCode status = U_ZERO_ERROR;
    m_re = uregex_clone(regex.m_compiled->re, &status);
    if (U_SUCCESS(status))
        uregex_setStackLimit(m_re, regex.m_stackLimit > 0 ? regex.m_stackLimit : kStackLimit, &status);
    if (U_SUCCESS(status) && regex.m_timeLimit > 0)
        uregex_setTimeLimit(m_re, regex.m_timeLimit, &status);
    if (U_FAILURE(status))
        m_setupError = icuError(status);
}

Regex::Matcher::~Matcher()
{
    uregex_close(m_re);
}

void Regex::Matcher::setShouldStop(std::function<bool()> shouldStop)
{
    m_shouldStop = std::move(shouldStop);
    if (!m_re)
        return;
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls back about once per time-limit step while a match runs; false stops it.
    auto callback = [](const void *context, int32_t) -> UBool {
        const auto *matcher = static_cast<const Matcher *>(context);
        return !(matcher->m_shouldStop && matcher->m_shouldStop());
    };
    uregex_setMatchCallback(m_re, callback, this, &status);
    if (U_FAILURE(status))
        m_setupError = icuError(status);
}

std::expected<void, QString> Regex::Matcher::enumerate(const QString &subject,
                                                       const std::function<bool(const RegexMatch &)> &visit)
{
    if (!m_setupError.isEmpty())
        return std::unexpected(m_setupError);
    // A fresh status for each subject keeps a timeout or a stop on one text from failing the next.
    UErrorCode status = U_ZERO_ERROR;
    // setText also resets the engine to the start of the new subject.
    uregex_setText(m_re, reinterpret_cast<const UChar *>(subject.utf16()), static_cast<int32_t>(subject.size()),
                   &status);
    return enumerateEngine(m_re, status, visit);
}

RegexMatch RegexRun::current()
{
    return currentMatch(re, status);
}

std::expected<std::optional<RegexMatch>, QString> Regex::firstMatch(const QString &subject, qsizetype from) const
{
    RegexRun run(*this, subject);
    if (U_FAILURE(run.status))
        return std::unexpected(icuError(run.status));
    // A start past the end is answered as "no match" before ICU can reject it as an index error. A
    // start equal to the size is allowed: "$" on "abc" from 3 finds the empty range {3, 0}.
    if (from > subject.size())
        return std::optional<RegexMatch>{};
    const bool found = uregex_find(run.re, static_cast<int32_t>(from), &run.status);
    if (U_FAILURE(run.status))
        return std::unexpected(icuError(run.status));
    if (!found)
        return std::optional<RegexMatch>{};
    RegexMatch m = run.current();
    if (U_FAILURE(run.status))
        return std::unexpected(icuError(run.status));
    return std::optional<RegexMatch>{std::move(m)};
}

std::expected<QList<RegexMatch>, QString> Regex::matches(const QString &subject) const
{
    QList<RegexMatch> out;
    // All or nothing: when the engine fails midway, the matches gathered so far are discarded and
    // only the error is returned.
    auto done = enumerate(subject, [&](const RegexMatch &m) {
        out.push_back(m);
        return true;
    });
    if (!done)
        return std::unexpected(done.error());
    return out;
}

bool Regex::matchesWhole(const QString &subject) const
{
    RegexRun run(*this, subject);
    // The engine backtracks until a match reaches the end of the text, so "a|ab" accepts "ab"
    // although a plain search would find just "a". An engine failure also gives false.
    const bool whole = U_SUCCESS(run.status) && uregex_matches(run.re, 0, &run.status);
    return whole && U_SUCCESS(run.status);
}

bool Regex::contains(const QString &subject) const
{
    // An engine error, such as an exhausted time limit, looks the same as "not found" here; call
    // `firstMatch` where the difference matters.
    auto m = firstMatch(subject);
    return m && m->has_value();
}

std::expected<QString, QString> Regex::replaceAll(const QString &subject, const QString &templ) const
{
    RegexRun run(*this, subject);
    if (U_FAILURE(run.status))
        return std::unexpected(icuError(run.status));
    // First call measures, second fills.
    UErrorCode status = U_ZERO_ERROR;
    // With no buffer ICU still returns the full length and reports an overflow, which is the
    // expected outcome here. Replacing "b" by "xx" in "abc" gives 4.
    const int32_t needed = uregex_replaceAll(run.re, reinterpret_cast<const UChar *>(templ.utf16()),
                                             static_cast<int32_t>(templ.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::unexpected(icuError(status));
    QString out(needed, Qt::Uninitialized);
    // The overflow from measuring is a failure code; left in place, it would turn the calls below
    // into no-ops and leave `out` uninitialized.
    status = U_ZERO_ERROR;
    uregex_reset(run.re, 0, &status);
    // The capacity is exactly the text's length, leaving ICU no room for a terminator. It answers
    // with a warning, not a failure, and QString keeps its own terminator.
    uregex_replaceAll(run.re, reinterpret_cast<const UChar *>(templ.utf16()), static_cast<int32_t>(templ.size()),
                      reinterpret_cast<UChar *>(out.data()), needed, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return std::unexpected(icuError(status));
    return out;
}

QString Regex::escapedPattern(const QString &text)
{
    // \Q...\E quotes everything except a literal "\E", which is split around.
    QString quoted = text;
    // Each "\E" closes the quote, is matched as an escaped backslash and an E, and the quote
    // reopens: a\Eb becomes \Qa\E\\E\Qb\E.
    quoted.replace(QStringLiteral("\\E"), QStringLiteral("\\E\\\\E\\Q"));
    return QStringLiteral("\\Q") + quoted + QStringLiteral("\\E");
}

} // namespace varnolt
