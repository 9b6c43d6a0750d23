/*
 * Gives the program's error types their user texts and diagnostic lines, and sorts failed requests
 * into the few kinds the user is told about. Texts come from the UI catalogue by key, while
 * wrapping errors may pass on the message of the error inside. A transport failure enters through
 * platformError with its numeric code; the tests for timeout, lost connection and cancellation
 * compare that code. classifyRequestFailure uses the request-level tests, which first unwrap the
 * request error and the HTTP client error, and ends in one BookError. No state is shared, so the
 * functions can be called in any order.
 */
#include "core/errors.h"

#include "text/uitext.h"

namespace varnolt {

namespace {

// The names serve the diagnostic text and repeat the enumerators letter for letter, odd spellings
// included, so that a log line can be searched for in the code.
QString caseName(BookErrorCode::Case kind)
{
    using C = BookErrorCode::Case;
    // There is no default label, so a build with switch warnings can point out an enumerator added
    // without a name. The same holds for the switch in message().
    switch (kind) {
    case C::appStoreRemoveLocalNotFound: return QStringLiteral("appStoreRemoveLocalNotFound");
    case C::fileOrFolderDoesNotExist: return QStringLiteral("fileOrFolderDoesNotExist");
    case C::swiftGenFileLintFailed: return QStringLiteral("swiftGenFileLintFailed");
    case C::localizeFolderDuplicate: return QStringLiteral("localizeFolderDuplicate");
    case C::localizeInvalidateLanguageCode: return QStringLiteral("localizeInvalidateLanguageCode");
    case C::localizeNotFoundStringsFile: return QStringLiteral("localizeNotFoundStringsFile");
    case C::localizeLprojFolderNotFound: return QStringLiteral("localizeLprojFolderNotFound");
    case C::appStorePrimaryLocalNotFound: return QStringLiteral("appStorePrimaryLocalNotFound");
    case C::appStoreCurrentSectionNotFound: return QStringLiteral("appStoreCurrentSectionNotFound");
    case C::appInfoNotFound: return QStringLiteral("appInfoNotFound");
    case C::appInfoIdNotFound: return QStringLiteral("appInfoIdNotFound");
    case C::appStoreVersionIdNotFound: return QStringLiteral("appStoreVersionIdNotFound");
    case C::appAgeRatingDeclarationIdNotFound: return QStringLiteral("appAgeRatingDeclarationIdNotFound");
    case C::appSectionNotFound: return QStringLiteral("appSectionNotFound");
    case C::appPlatformNotFound: return QStringLiteral("appPlatformNotFound");
    case C::projectNameExist: return QStringLiteral("projectNameExist");
    case C::chooseSwiftGenConfigFile: return QStringLiteral("chooseSwiftGenConfigFile");
    case C::swiftGenProjectNameNotEmpty: return QStringLiteral("swiftGenProjectNameNotEmpty");
    case C::swiftGenRootProjectPathNotEmpty: return QStringLiteral("swiftGenRootProjectPathNotEmpty");
    case C::swiftGenConfigFileDoesNotExist: return QStringLiteral("swiftGenConfigFileDoesNotExist");
    case C::swiftGenConfigFileReadFailed: return QStringLiteral("swiftGenConfigFileReadFailed");
    case C::swiftGenAtLeastItemConfigued: return QStringLiteral("swiftGenAtLeastItemConfigued");
    case C::swiftGenWriteIntoFileFaied: return QStringLiteral("swiftGenWriteIntoFileFaied");
    case C::zipFileNotExist: return QStringLiteral("zipFileNotExist");
    case C::localizeProjectNameEmpty: return QStringLiteral("localizeProjectNameEmpty");
    case C::localizeFoldersEmpty: return QStringLiteral("localizeFoldersEmpty");
    case C::localizeFilesShouldNotEmpty: return QStringLiteral("localizeFilesShouldNotEmpty");
    case C::localizeChooseProjectType: return QStringLiteral("localizeChooseProjectType");
    case C::localizeChooseProjectPath: return QStringLiteral("localizeChooseProjectPath");
    case C::localizeIsNotValidatedFolderStructure: return QStringLiteral("localizeIsNotValidatedFolderStructure");
    case C::localizeFolderNotExist: return QStringLiteral("localizeFolderNotExist");
    case C::localizei18nGroupNotFound: return QStringLiteral("localizei18nGroupNotFound");
    case C::localizeReadXcodeProjFail: return QStringLiteral("localizeReadXcodeProjFail");
    case C::localRootPathNotEmpty: return QStringLiteral("localRootPathNotEmpty");
    case C::nameIsRequired: return QStringLiteral("nameIsRequired");
    case C::nameAlreadyExists: return QStringLiteral("nameAlreadyExists");
    case C::enterText: return QStringLiteral("enterText");
    case C::fileURLNotExist: return QStringLiteral("fileURLNotExist");
    case C::translateToken: return QStringLiteral("translateToken");
    case C::unknown: return QStringLiteral("unknown");
    }
    // Reached only by a value outside the listed enumerators, which then has an empty name.
    return {};
}

} // namespace

// A payload given for a case that takes none is dropped, so it cannot turn up later. The test
// reads the parameter and not m_case, and so does not depend on the order in which members are
// initialised.
BookErrorCode::BookErrorCode(Case kind, QString payload)
    : m_case(kind), m_payload(hasPayload(kind) ? std::move(payload) : QString())
{
}

// Cases with a payload put it into the catalogue text with format(), the others use a fixed text.
// A case that formats m_payload needs hasPayload to be true for it, because the constructor
// otherwise leaves the payload empty and the text would lack its detail.
QString BookErrorCode::message() const
{
    using C = Case;
    switch (m_case) {
    case C::appStoreRemoveLocalNotFound: return UIText::format(u"message_remove_local_not_found", m_payload);
    // The path is for diagnostics; the message is the same for every path.
    case C::fileOrFolderDoesNotExist: return UIText::text(u"message_file_or_folder_does_not_exist");
    case C::swiftGenFileLintFailed: return UIText::format(u"message_configuration_file_verification_failed", m_payload);
    case C::localizeFolderDuplicate: return UIText::format(u"messagethe_folder_already_exists", m_payload);
    case C::localizeInvalidateLanguageCode: return UIText::format(u"unrecognized_language_code", m_payload);
    case C::localizeNotFoundStringsFile: return UIText::format(u"strings_file_not_found", m_payload);
    case C::localizeLprojFolderNotFound: return UIText::format(u"message_lproj_folder_not_found", m_payload);
    case C::appStorePrimaryLocalNotFound: return UIText::text(u"message_primary_local_not_found");
    // These six share the general failure text, since the missing item means little to the user.
    // debugDescription still tells them apart by name.
    case C::appStoreCurrentSectionNotFound:
    case C::appInfoNotFound:
    case C::appInfoIdNotFound:
    case C::appStoreVersionIdNotFound:
    case C::appAgeRatingDeclarationIdNotFound:
    case C::appSectionNotFound: return UIText::text(u"request_fail");
    case C::appPlatformNotFound: return UIText::text(u"message_no_platform_information_found_for_app");
    case C::projectNameExist: return UIText::text(u"message_project_name_already_exists");
    case C::chooseSwiftGenConfigFile: return UIText::text(u"message_please_select_the_yaml_configuration_file_first");
    case C::swiftGenProjectNameNotEmpty: return UIText::text(u"message_project_name_cannot_be_empty");
    case C::swiftGenRootProjectPathNotEmpty: return UIText::text(u"message_please_select_the_project_root_directory");
    case C::swiftGenConfigFileDoesNotExist: return UIText::text(u"message_the_configuration_file_does_not_exist");
    case C::swiftGenConfigFileReadFailed: return UIText::text(u"message_failed_to_read_configuration_file");
    case C::swiftGenAtLeastItemConfigued: return UIText::text(u"message_please_configure_at_least_one_item");
    case C::swiftGenWriteIntoFileFaied: return UIText::text(u"message_the_configuration_failed_to_write_to_the_file");
    case C::zipFileNotExist: return UIText::text(u"message_unzip_file_does_not_exist");
    // Shares its key with swiftGenProjectNameNotEmpty, so a change to that catalogue text shows in
    // both places.
    case C::localizeProjectNameEmpty: return UIText::text(u"message_project_name_cannot_be_empty");
    case C::localizeFoldersEmpty: return UIText::text(u"message_varnolt_folder_is_empty");
    case C::localizeFilesShouldNotEmpty: return UIText::text(u"messagei18n_file_not_found");
    case C::localizeChooseProjectType: return UIText::text(u"messagechoose_a_project_type");
    case C::localizeChooseProjectPath: return UIText::text(u"messagechoose_the_xcodeproj_path");
    case C::localizeIsNotValidatedFolderStructure: return UIText::text(u"message_unsupported_folder_structure");
    case C::localizeFolderNotExist: return UIText::text(u"message_folder_not_exist");
    case C::localizei18nGroupNotFound: return UIText::text(u"message_varnolt_group_not_found");
    case C::localizeReadXcodeProjFail: return UIText::text(u"message_failed_to_read_xcodeproj_file");
    // Shares its key with swiftGenRootProjectPathNotEmpty.
    case C::localRootPathNotEmpty: return UIText::text(u"message_please_select_the_project_root_directory");
    case C::nameIsRequired: return UIText::text(u"name_is_required");
    case C::nameAlreadyExists: return UIText::text(u"name_already_exists");
    case C::enterText: return UIText::text(u"please_enter_text");
    case C::fileURLNotExist: return UIText::text(u"file_url_not_exist");
    case C::translateToken: return UIText::text(u"translate_config_api_key");
    case C::unknown: return UIText::text(u"error_unknown");
    }
    // Covers a value outside the enumerators with the same text as the unknown case.
    return UIText::text(u"error_unknown");
}

QString BookErrorCode::debugDescription() const
{
    // For example, localizeFolderDuplicate holding "de" reads
    // "BookErrorCode.localizeFolderDuplicate(de)". The two-argument arg() replaces both places in
    // one pass, so a payload that itself contains "%1", as a path may, is left as it is.
    if (hasPayload(m_case))
        return QStringLiteral("BookErrorCode.%1(%2)").arg(caseName(m_case), m_payload);
    return QStringLiteral("BookErrorCode.") + caseName(m_case);
}

// The code shows up in debugDescription and counts in comparisons, but the user reads the same
// login text for every code.
BookError BookError::token(int code)
{
    BookError error(Case::token);
    error.m_tokenCode = code;
    return error;
}

// Keeps the cause for diagnostics; the user reads a general database text whatever was wrapped.
BookError BookError::dbError(Error wrapped)
{
    BookError error(Case::dbError);
    error.m_wrapped = std::move(wrapped);
    return error;
}

QString BookError::message() const
{
    switch (m_case) {
    // A business error speaks through its code, which makes it the one kind here with varying
    // text. Without a code it falls back to the unknown-error text.
    case Case::business: return m_code ? m_code->message() : UIText::text(u"error_unknown");
    case Case::token: return UIText::text(u"login_required");
    case Case::dbError: return UIText::text(u"database_exception");
    case Case::decode: return UIText::text(u"decoding_failed");
    case Case::networkUnreachable: return UIText::text(u"network_unreachable");
    case Case::timeout: return UIText::text(u"request_timeout");
    case Case::cancel: return UIText::text(u"request_cancel");
    case Case::failed: return UIText::text(u"request_fail");
    }
    return UIText::text(u"request_fail");
}

// Adds the details that message() withholds: the business code, the token number and the wrapped
// database error. These lines are fixed English and do not go through the catalogue.
QString BookError::debugDescription() const
{
    switch (m_case) {
    case Case::business: return QStringLiteral("BookError.business(%1)").arg(m_code ? m_code->debugDescription() : QString());
    case Case::token: return QStringLiteral("BookError.token(%1)").arg(m_tokenCode);
    // A wrapped SystemError with the description "disk full" gives "BookError.dbError(disk full)".
    // A null wrapped error leaves the brackets empty.
    case Case::dbError:
        return QStringLiteral("BookError.dbError(%1)").arg(m_wrapped ? m_wrapped->debugDescription() : QString());
    case Case::decode: return QStringLiteral("BookError.decode");
    case Case::networkUnreachable: return QStringLiteral("BookError.networkUnreachable");
    case Case::timeout: return QStringLiteral("BookError.timeout");
    case Case::cancel: return QStringLiteral("BookError.cancel");
    case Case::failed: return QStringLiteral("BookError.failed");
    }
    return {};
}

// Compares the case first and then only the detail that belongs to it, so token(1) and token(2)
// differ while two timeouts are equal.
bool BookError::operator==(const BookError &other) const
{
    if (m_case != other.m_case)
        return false;
    switch (m_case) {
    case Case::business: return m_code == other.m_code;
    case Case::token: return m_tokenCode == other.m_tokenCode;
    // This includes dbError: two of them are equal whatever errors they wrap.
    default: return true;
    }
}

// Uses the same catalogue key as the cancel case of BookError, so both kinds of cancellation read
// alike.
QString TaskCancelledError::message() const { return UIText::text(u"request_cancel"); }

QString HttpClientError::message() const
{
    switch (m_case) {
    case Case::explicitlyCancelled: return UIText::text(u"request_cancel");
    case Case::sessionTaskFailed:
        // The inner error knows best what went wrong, so its text is used. With no inner error the
        // break leads to the general failure text.
        if (m_inner)
            return m_inner->message();
        break;
    default: break;
    }
    return UIText::text(u"request_fail");
}

// Messages pass outward through the layers: an underlying HttpClientError whose failed session
// task holds a SystemError "disk full" yields "disk full" here too.
QString RequestError::message() const
{
    // The same text as the decode case of BookError, which is what classifyRequestFailure makes of
    // a mapping failure.
    if (m_case == Case::mapping)
        return UIText::text(u"decoding_failed");
    if (m_case == Case::underlying && m_error)
        return m_error->message();
    return UIText::text(u"request_fail");
}

// The transport's codes and ours are one list.
static_assert(int(URLErrorCode::unknown) == net::urlerror::unknown);
// The tests below compare against cancelled, timedOut and notConnectedToInternet. If the two lists
// drifted apart, those comparisons would quietly fail to match, so the build stops instead.
static_assert(int(URLErrorCode::cancelled) == net::urlerror::cancelled);
static_assert(int(URLErrorCode::timedOut) == net::urlerror::timedOut);
static_assert(int(URLErrorCode::cannotFindHost) == net::urlerror::cannotFindHost);
static_assert(int(URLErrorCode::cannotConnectToHost) == net::urlerror::cannotConnectToHost);
static_assert(int(URLErrorCode::networkConnectionLost) == net::urlerror::networkConnectionLost);
static_assert(int(URLErrorCode::notConnectedToInternet) == net::urlerror::notConnectedToInternet);
static_assert(int(URLErrorCode::dataLengthExceedsMaximum) == net::urlerror::dataLengthExceedsMaximum);
static_assert(int(URLErrorCode::secureConnectionFailed) == net::urlerror::secureConnectionFailed);

// The transport's number is passed on unchanged, which relies on the equalities asserted above.
// From here on the failure travels as an ordinary Error.
Error platformError(const net::HttpFailure &failure)
{
    return makeError<PlatformError>(failure.code, failure.description);
}

// Looks at the given error itself and does not open wrappers; callers that hold a wrapped error
// must unwrap it first. A null error also gives an empty result, because errorAs casts a null
// pointer to null.
std::optional<int> platformErrorCode(const Error &error)
{
    if (const auto *platform = errorAs<PlatformError>(error))
        return platform->code();
    // Our other types embed no URL loading error of their own, so they have no code to compare.
    return std::nullopt;
}

// An empty optional is unequal to every number, so an error without a code, or a null one, is
// simply not a timeout.
bool isTimeout(const Error &error) { return platformErrorCode(error) == int(URLErrorCode::timedOut); }

bool isNotConnectedToInternet(const Error &error)
{
    // Just this one code counts. A lost connection or a host that cannot be found has its own code
    // and is not taken for being offline.
    return platformErrorCode(error) == int(URLErrorCode::notConnectedToInternet);
}

// A cancellation can come from the program's own task or from the transport, so both the type and
// the code are tested.
bool isCancelled(const Error &error)
{
    return errorAs<TaskCancelledError>(error) != nullptr || platformErrorCode(error) == int(URLErrorCode::cancelled);
}

namespace {

// Opens the request error, then the HTTP client error inside it, and applies the given test to the
// innermost error. This lets the timeout and the offline check share the unwrapping and differ
// only in their arguments.
bool underlyingHttpFailure(const RequestError &error, bool (*test)(const Error &), URLErrorCode code)
{
    if (error.kind() != RequestError::Case::underlying)
        return false;
    // An underlying error of another type ends the search with false, even if it is a
    // PlatformError carrying the code in question.
    const auto *http = errorAs<HttpClientError>(error.error());
    if (!http)
        return false;
    // The kind is checked before the inner error is used. A null inner error does no harm, as both
    // tests passed in from below answer false for it.
    if (http->kind() == HttpClientError::Case::sessionTaskFailed && test(http->inner()))
        return true;
    return platformErrorCode(error.error()) == int(code);
}

} // namespace

bool isRequestTimeout(const RequestError &error)
{
    return underlyingHttpFailure(error, &isTimeout, URLErrorCode::timedOut);
}

bool isRequestNotConnected(const RequestError &error)
{
    return underlyingHttpFailure(error, &isNotConnectedToInternet, URLErrorCode::notConnectedToInternet);
}

// Decided by the kind of the HTTP client error alone; no transport code is looked at.
bool isRequestExplicitlyCancelled(const RequestError &error)
{
    if (error.kind() != RequestError::Case::underlying)
        return false;
    const auto *http = errorAs<HttpClientError>(error.error());
    return http && http->kind() == HttpClientError::Case::explicitlyCancelled;
}

// Reduces a request failure to decode, timeout, networkUnreachable, cancel or failed. The result
// keeps neither the transport code nor its description, so a caller that needs them must read them
// from the request error itself.
BookError classifyRequestFailure(const RequestError &error)
{
    // A body that arrived but does not read as the expected type is not a failed transfer.
    if (error.kind() == RequestError::Case::mapping)
        return BookError::decode();
    // For example, an underlying HttpClientError with a failed session task around a PlatformError
    // of code timedOut passes this test, and the user reads the request_timeout text.
    if (isRequestTimeout(error))
        return BookError::timeout();
    if (isRequestNotConnected(error))
        return BookError::networkUnreachable();
    // Does not clash with the two tests above: those look into a failed session task, while an
    // explicit cancellation is a different kind of HTTP client error.
    if (isRequestExplicitlyCancelled(error))
        return BookError::cancel();
    // Everything else ends here, for instance a failed session task with the code cannotFindHost,
    // and gets the general request_fail text.
    return BookError::failed();
}

} // namespace varnolt
