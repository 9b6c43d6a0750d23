#pragma once

#include "core/error.h"
#include "platform/net/httperror.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnolt {

/// A business error with its user-facing message. The first seven cases carry a text.
class BookErrorCode final : public AppError {
public:
    enum class Case {
        appStoreRemoveLocalNotFound,    ///< payload: the language
        fileOrFolderDoesNotExist,       ///< payload: the path (not shown)
        swiftGenFileLintFailed,         ///< payload: the reason
        localizeFolderDuplicate,        ///< payload: the path
        localizeInvalidateLanguageCode, ///< payload: the code
        localizeNotFoundStringsFile,    ///< payload: the folder
        localizeLprojFolderNotFound,    ///< payload: the folder
        appStorePrimaryLocalNotFound,
        appStoreCurrentSectionNotFound,
        appInfoNotFound,
        appInfoIdNotFound,
        appStoreVersionIdNotFound,
        appAgeRatingDeclarationIdNotFound,
        appSectionNotFound,
        appPlatformNotFound,
        projectNameExist,
        chooseSwiftGenConfigFile,
        swiftGenProjectNameNotEmpty,
        swiftGenRootProjectPathNotEmpty,
        swiftGenConfigFileDoesNotExist,
        swiftGenConfigFileReadFailed,
        swiftGenAtLeastItemConfigued,
        swiftGenWriteIntoFileFaied,
        zipFileNotExist,
        localizeProjectNameEmpty,
        localizeFoldersEmpty,
        localizeFilesShouldNotEmpty,
        localizeChooseProjectType,
        localizeChooseProjectPath,
        localizeIsNotValidatedFolderStructure,
        localizeFolderNotExist,
        localizei18nGroupNotFound,
        localizeReadXcodeProjFail,
        localRootPathNotEmpty,
        nameIsRequired,
        nameAlreadyExists,
        enterText,
        fileURLNotExist,
        translateToken,
        unknown,
    };
    static constexpr int caseCount = static_cast<int>(Case::unknown) + 1;

    /// `payload` is kept only for the cases that carry one.
    BookErrorCode(Case kind, QString payload = {});

    static BookErrorCode appStoreRemoveLocalNotFound(QString lang) { return {Case::appStoreRemoveLocalNotFound, std::move(lang)}; }
    static BookErrorCode fileOrFolderDoesNotExist(QString inPath) { return {Case::fileOrFolderDoesNotExist, std::move(inPath)}; }
    static BookErrorCode swiftGenFileLintFailed(QString reason) { return {Case::swiftGenFileLintFailed, std::move(reason)}; }
    static BookErrorCode localizeFolderDuplicate(QString path) { return {Case::localizeFolderDuplicate, std::move(path)}; }
    static BookErrorCode localizeInvalidateLanguageCode(QString code) { return {Case::localizeInvalidateLanguageCode, std::move(code)}; }
    static BookErrorCode localizeNotFoundStringsFile(QString folder) { return {Case::localizeNotFoundStringsFile, std::move(folder)}; }
    static BookErrorCode localizeLprojFolderNotFound(QString folder) { return {Case::localizeLprojFolderNotFound, std::move(folder)}; }

    Case kind() const { return m_case; }
    /// The carried text; empty for cases without one.
    QString payload() const { return m_payload; }
    static bool hasPayload(Case kind) { return kind <= Case::localizeLprojFolderNotFound; }

    QString message() const override;
    QString debugDescription() const override;

    bool operator==(const BookErrorCode &other) const { return m_case == other.m_case && m_payload == other.m_payload; }

private:
    Case m_case;
    QString m_payload;
};

/// The application-wide error of requests and data access.
class BookError final : public AppError {
public:
    enum class Case { business, token, dbError, decode, networkUnreachable, timeout, cancel, failed };

    static BookError business(BookErrorCode code) { return BookError(Case::business, std::move(code)); }
    static BookError token(int code);
    /// The wrapped error is kept for diagnostics and never shown.
    static BookError dbError(Error error);
    static BookError decode() { return BookError(Case::decode); }
    static BookError networkUnreachable() { return BookError(Case::networkUnreachable); }
    static BookError timeout() { return BookError(Case::timeout); }
    static BookError cancel() { return BookError(Case::cancel); }
    static BookError failed() { return BookError(Case::failed); }

    Case kind() const { return m_case; }
    /// The business code of case `business`.
    std::optional<BookErrorCode> code() const { return m_code; }
    /// The integer of case `token`.
    int tokenCode() const { return m_tokenCode; }
    /// The error wrapped by case `dbError`.
    Error wrappedError() const { return m_wrapped; }

    QString message() const override;
    QString debugDescription() const override;
    ToastWording toastWording() const override
    {
        return m_case == Case::cancel ? ToastWording::none : ToastWording::ownMessage;
    }

    /// Same case and, for `business` and `token`, the same payload; `dbError`s are all equal.
    bool operator==(const BookError &other) const;

private:
    explicit BookError(Case kind, std::optional<BookErrorCode> code = std::nullopt)
        : m_case(kind), m_code(std::move(code)) {}

    Case m_case;
    std::optional<BookErrorCode> m_code;
    int m_tokenCode = 0;
    Error m_wrapped;
};

// Failure classification ---------------------------------------------------------------------

/// The codes of the URL loading errors the program recognises.
enum class URLErrorCode : int {
    unknown = -1,
    cancelled = -999,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    dataLengthExceedsMaximum = -1103,
    secureConnectionFailed = -1200,
};

/// An error of the URL loading system (our HTTP layer maps network failures to these codes).
class PlatformError final : public AppError {
public:
    PlatformError(int code, QString description, QString domain = QStringLiteral("NSURLErrorDomain"))
        : m_code(code), m_description(std::move(description)), m_domain(std::move(domain)) {}
    PlatformError(URLErrorCode code, QString description)
        : PlatformError(static_cast<int>(code), std::move(description)) {}

    int code() const { return m_code; }
    QString domain() const { return m_domain; }
    QString message() const override { return m_description; }

private:
    int m_code;
    QString m_description;
    QString m_domain;
};

/// A failure of the HTTP transport as a URL loading error with the same code.
Error platformError(const net::HttpFailure &failure);

/// Work that was stopped because its task was cancelled.
class TaskCancelledError final : public AppError {
public:
    QString message() const override;
};

/// An error of the HTTP client.
class HttpClientError final : public AppError {
public:
    enum class Case {
        explicitlyCancelled, ///< the request was cancelled by its owner
        sessionTaskFailed,   ///< the transfer failed; `inner` says why
        responseValidationFailed,
        responseSerializationFailed,
        other,
    };
    explicit HttpClientError(Case kind, Error inner = {}, int statusCode = 0)
        : m_case(kind), m_inner(std::move(inner)), m_statusCode(statusCode) {}

    Case kind() const { return m_case; }
    Error inner() const { return m_inner; }
    int statusCode() const { return m_statusCode; }
    QString message() const override;

private:
    Case m_case;
    Error m_inner;
    int m_statusCode;
};

/// A failure of the typed request layer.
class RequestError final : public AppError {
public:
    enum class Case {
        underlying,     ///< an error of the client below, with the response status when there was one
        statusCode,     ///< the answer's status was not accepted
        mapping,        ///< the body could not be read as the expected type
        requestMapping, ///< the request could not be built
    };
    RequestError(Case kind, Error error = {}, std::optional<int> responseStatus = std::nullopt)
        : m_case(kind), m_error(std::move(error)), m_status(responseStatus) {}

    Case kind() const { return m_case; }
    Error error() const { return m_error; }
    std::optional<int> responseStatus() const { return m_status; }
    QString message() const override;

private:
    Case m_case;
    Error m_error;
    std::optional<int> m_status;
};

/// The error seen as a URL loading error: its code, or nothing for an error that has none.
std::optional<int> platformErrorCode(const Error &error);

bool isTimeout(const Error &error);
bool isNotConnectedToInternet(const Error &error);
/// A task cancellation, or a URL loading error with code -999.
bool isCancelled(const Error &error);

bool isRequestTimeout(const RequestError &error);
bool isRequestNotConnected(const RequestError &error);
bool isRequestExplicitlyCancelled(const RequestError &error);

/// The `BookError` of a failed request: time-out, no connection, cancelled, else failed; a body
/// that does not decode gives `decode`.
BookError classifyRequestFailure(const RequestError &error);

} // namespace varnolt
