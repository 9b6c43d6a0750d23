#pragma once

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

struct URegularExpression;

namespace varnolt {

/// A range in UTF-16 code units of the text it refers to (a `QString` index range).
struct TextRange {
    qsizetype location = -1; ///< -1 when a group did not take part in the match
    qsizetype length = 0;
    bool isFound() const { return location >= 0; }
    qsizetype end() const { return location + length; }
    bool operator==(const TextRange &) const = default;
};

/// One match: range 0 is the whole match, then one range per capture group.
struct RegexMatch {
    QList<TextRange> ranges;
    TextRange range(int group = 0) const { return group < ranges.size() ? ranges[group] : TextRange{}; }
    QString captured(const QString &subject, int group = 0) const;
};

/// A regular expression in ICU syntax, matched on the UTF-16 buffer of a `QString`.
/// Compiled once; each match works on its own clone, so one `Regex` may be shared by threads.
class Regex {
public:
    enum Option : unsigned {
        none = 0,
        caseInsensitive = 1u << 0,
        dotMatchesLineSeparators = 1u << 1,
        anchorsMatchLines = 1u << 2,
        allowCommentsAndWhitespace = 1u << 3,
        ignoreMetacharacters = 1u << 4, ///< the pattern is literal text
        useUnicodeWordBoundaries = 1u << 5,
    };

    /// Compiles `pattern`; a syntax error comes back as its ICU description.
    static std::expected<Regex, QString> compile(const QString &pattern, unsigned options = none);
    /// For built-in patterns known to be valid: a failure is a broken build and stops the program.
    static Regex fixed(const QString &pattern, unsigned options = none);

    /// Limits one match attempt to roughly `steps` engine steps (ICU's time limit); a match that
    /// runs out reports an error instead of running on. 0 means no limit.
    void setTimeLimit(int steps) { m_timeLimit = steps; }
    /// Limits the memory one match attempt may use for backtracking to `bytes`; a match that
    /// needs more reports an error. 0 means the built-in limit (large, for long built-in scans).
    void setStackLimit(int bytes) { m_stackLimit = bytes; }

    QString pattern() const { return m_pattern; }

    /// The first match at or after `from`, or none; an engine error (time limit) is an error.
    std::expected<std::optional<RegexMatch>, QString> firstMatch(const QString &subject, qsizetype from = 0) const;
    /// Every non-overlapping match, in order.
    std::expected<QList<RegexMatch>, QString> matches(const QString &subject) const;
    /// Calls `visit` for each match until it returns false.
    std::expected<void, QString> enumerate(const QString &subject,
                                           const std::function<bool(const RegexMatch &)> &visit) const;
    /// True when the whole of `subject` matches.
    bool matchesWhole(const QString &subject) const;
    bool contains(const QString &subject) const;
    /// Replaces every match with `templ`, where "$1" names a group and "\$" a literal dollar.
    std::expected<QString, QString> replaceAll(const QString &subject, const QString &templ) const;

    /// Escapes `text` so that it matches itself.
    static QString escapedPattern(const QString &text);

    /// One engine reused over many subjects by one thread: for scans of thousands of short texts,
    /// where copying the compiled pattern for every text would dominate.
    class Matcher {
    public:
        explicit Matcher(const Regex &regex);
        ~Matcher();
        Matcher(const Matcher &) = delete;
        Matcher &operator=(const Matcher &) = delete;
        /// As `Regex::enumerate`; `subject` must outlive the call only.
        std::expected<void, QString> enumerate(const QString &subject,
                                               const std::function<bool(const RegexMatch &)> &visit);
        /// Asked every few milliseconds while a match runs (from the matching thread); returning
        /// true stops the match with an error. For cancelling a scan and bounding its total time.
        void setShouldStop(std::function<bool()> shouldStop);

    private:
        URegularExpression *m_re = nullptr;
        QString m_setupError;
        std::function<bool()> m_shouldStop;
    };
    Matcher matcher() const { return Matcher(*this); }

private:
    Regex() = default;
    struct Compiled;
    std::shared_ptr<Compiled> m_compiled;
    QString m_pattern;
    int m_timeLimit = 0;
    int m_stackLimit = 0;
    friend struct RegexRun;
    friend class Matcher;
};

} // namespace varnolt
