#pragma once

#include "core/error.h"
#include "platform/runtime/cancellable.h"
#include "platform/runtime/queue.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnolt {

/// Matchers of .strings text.
class RegEx {
public:
    RegEx() = delete;
    /// The key and value of one .strings entry line, exactly as written between the quotes
    /// (escapes kept), or nothing when the line is not one entry. Reads lines as the platform's
    /// own parser does: quoted or unquoted key and value, blanks around "=", an optional ";",
    /// then only blanks or comments (so `"a" = "b"; // "x" = "y"` is a and b).
    static std::optional<std::pair<QString, QString>> keyValuePair(const QString &line);
};

/// `older` and `newer`, each in the order of `positionOf`, as one list in that order: where both
/// have an item at one position, the newer one is kept.
template <typename T, typename PositionOf>
QList<T> mergedByPosition(const QList<T> &older, const QList<T> &newer, PositionOf positionOf)
{
    QList<T> merged;
    merged.reserve(older.size() + newer.size());
    auto before = older.cbegin();
    for (const T &item : newer) {
        while (before != older.cend() && positionOf(*before) < positionOf(item))
            merged.append(*before++);
        if (before != older.cend() && positionOf(*before) == positionOf(item))
            ++before;
        merged.append(item);
    }
    while (before != older.cend())
        merged.append(*before++);
    return merged;
}

/// Removes the first element that is `object` itself (not an equal one) and returns it.
template <typename T>
std::shared_ptr<T> removeObject(QList<std::shared_ptr<T>> &list, const T *object)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).get() == object)
            return list.takeAt(i);
    }
    return nullptr;
}
template <typename T>
std::shared_ptr<T> removeObject(QList<std::shared_ptr<T>> &list, const std::shared_ptr<T> &object)
{
    return removeObject(list, object.get());
}

// Accessors of success-or-failure results.
template <typename T, typename E>
bool isSuccess(const std::expected<T, E> &result) { return result.has_value(); }
template <typename T, typename E>
bool isFailure(const std::expected<T, E> &result) { return !result.has_value(); }
template <typename T, typename E>
std::optional<T> successValue(const std::expected<T, E> &result)
{
    if (result)
        return *result;
    return std::nullopt;
}
/// The failure's error, or null for a success.
template <typename T>
Error failureError(const Result<T> &result)
{
    return result ? Error() : result.error();
}

/// Prefixes of console messages by kind.
enum class LogType { defaultType, error, success, warn };
QString logPrefix(LogType type);
/// Accepts exactly the four prefixes.
std::optional<LogType> logTypeFromPrefix(const QString &prefix);

/// A console dump of an object's labelled fields: the type name, " : ", then one line per field.
class ModleDescription {
public:
    virtual ~ModleDescription() = default;
    QString description() const;
    QString debugDescription() const { return description(); }

protected:
    virtual QString describedTypeName() const = 0;
    /// The labelled fields in declaration order, each with its value's textual form.
    virtual QList<QPair<QString, QString>> describedFields() const = 0;
};

/// Runs `block` and prints "<label>：<seconds>秒".
void measureTime(const QString &label, const std::function<void()> &block);
/// Runs `block` and prints "花费时间：<seconds>秒".
void measureTime(const std::function<void()> &block);

/// `json` pretty-printed, or nothing when it is not a JSON object or array.
std::optional<QString> prettyJSON(const QByteArray &json);

// Network plumbing ------------------------------------------------------------------------------

/// What one request of a target is; the HTTP layer sends it.
struct RequestDescription {
    QUrl baseURL;
    QString path;
    QByteArray method;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// When true only a 2xx answer succeeds; otherwise every status is accepted.
    bool validatesStatus = true;
    QByteArray sampleData;

    QUrl url() const;
    bool acceptsStatus(int status) const { return !validatesStatus || (status >= 200 && status < 300); }
};

/// The request provider of a target type: turns a target into its request.
template <typename Target>
class RequestProvider {
public:
    Result<RequestDescription> request(const Target &target) const { return target.request(); }
};

/// A generic holder of the request provider of a target type.
template <typename Target>
class Network {
public:
    std::shared_ptr<RequestProvider<Target>> provider = std::make_shared<RequestProvider<Target>>();
};

/// The release-download service (only named here; the app shell gives it requests).
struct GithubDataService {
    enum class Case { githubRelease, githubAssetDownload };
    Case kind = Case::githubRelease;
    QString url;      ///< of `githubAssetDownload`
    QString fileName; ///< of `githubAssetDownload`

    static GithubDataService githubRelease() { return {}; }
    static GithubDataService githubAssetDownload(QString url, QString fileName)
    {
        return {Case::githubAssetDownload, std::move(url), std::move(fileName)};
    }
};

/// A network client over one target type: its running requests and its provider.
template <typename Target>
class GithubNetwork {
public:
    CancellableSet requests;
    std::shared_ptr<RequestProvider<Target>> provider = std::make_shared<RequestProvider<Target>>();
};

struct DownloadItem {
    QString url;
    QString fileName;
};

/// Holds the release-download client and a queue made on first use; it does nothing itself.
class DownloadManager {
public:
    GithubNetwork<GithubDataService> downloadNetwork;
    Queue &operationQueue();

private:
    std::shared_ptr<Queue> m_operationQueue;
};

/// The maker's test backend. Its host is the setting "dataServiceHost" (empty by default: no
/// request is made until it is configured) and must be an https address.
class DataService {
public:
    static DataService login(QString userName, QString password)
    {
        return DataService(std::move(userName), std::move(password));
    }
    static QString hostSettingKey() { return QStringLiteral("dataServiceHost"); }
    static QString configuredHost();

    /// The login request against the configured host.
    Result<RequestDescription> request() const { return request(configuredHost()); }
    /// The login request against `host`; fails for an empty or non-https host.
    Result<RequestDescription> request(const QString &host) const;

    QString userName() const { return m_userName; }

private:
    DataService(QString userName, QString password) : m_userName(std::move(userName)), m_password(std::move(password)) {}
    QString m_userName;
    QString m_password;
};

} // namespace varnolt
