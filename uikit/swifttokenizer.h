#pragma once

#include <QString>

#include <vector>

namespace varnolt {

/// The kinds of Swift token a code theme colours.
enum class SwiftTokenKind { keyword, string, type, call, number, comment, property, dotAccess, preprocessing };

struct SwiftToken {
    int start = 0;
    int length = 0;
    SwiftTokenKind kind = SwiftTokenKind::keyword;
    friend bool operator==(const SwiftToken &, const SwiftToken &) = default;
};

/// The coloured tokens of Swift source, in text order and never overlapping. Runs without
/// recursion, so deep nesting cannot exhaust a stack; unterminated strings and comments run to
/// the end of the text.
std::vector<SwiftToken> tokenizeSwift(const QString &source);

} // namespace varnolt
