#pragma once

#include <QString>

namespace varnolt::net {

/// The URL loading codes our transport reports; core's `URLErrorCode` names the same numbers.
namespace urlerror {
inline constexpr int unknown = -1;
inline constexpr int cancelled = -999;
inline constexpr int timedOut = -1001;
inline constexpr int unsupportedURL = -1002;
inline constexpr int cannotFindHost = -1003;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int notConnectedToInternet = -1009;
inline constexpr int badServerResponse = -1011;
inline constexpr int dataLengthExceedsMaximum = -1103;
inline constexpr int secureConnectionFailed = -1200;
} // namespace urlerror

/// Why a request ended without its answer: one of the codes above and a readable description.
struct HttpFailure {
    int code = urlerror::unknown;
    QString description;

    bool operator==(const HttpFailure &) const = default;
};

} // namespace varnolt::net
