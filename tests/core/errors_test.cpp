/*
 * Pins the texts users see for the errors of the book layer, the rules by which two such errors
 * are equal, and the way low-level failures are recognised and turned into them. The tests are
 * mostly tables: a row holds an input with its expected result, and a loop builds the value,
 * compares it and prints something that identifies the row. The last test compares whole BookError
 * values, so it depends on the equality that the earlier tests establish. There, a failed request
 * travels as a RequestError wrapping an HttpClientError that may wrap a platform error, and
 * classifyRequestFailure looks through these layers.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

using namespace varnolt;

namespace {

using C = BookErrorCode::Case;

// Several codes and BookError::failed() show this same sentence, so a change of its wording has to
// be made here once rather than in each row.
const QString requestFail = QStringLiteral("Request failed, please try again later");

} // namespace

// Builds each case with the same payload, including those that take no text. Rows whose expected
// message contains the path prove that the case inserts it; the other rows prove that a payload is
// left out of the message.
TEST(BookErrorCode, MessageOfEveryCase)
{
    // A distinctive path, so that it is easy to spot in a message where it should or should not
    // appear.
    const QString payload = QStringLiteral("/p/en.lproj");
    const struct {
        C kind;
        QString expected;
    } cases[] = {
        {C::appStoreRemoveLocalNotFound, QStringLiteral("No localized version found for /p/en.lproj language")},
        {C::fileOrFolderDoesNotExist, QStringLiteral("File or folder does not exist")},
        {C::swiftGenFileLintFailed, QStringLiteral("Configuration file verification failed:/p/en.lproj")},
        {C::localizeFolderDuplicate, QStringLiteral("The folder already exists - /p/en.lproj")},
        {C::localizeInvalidateLanguageCode, QStringLiteral("Unrecognized language code  /p/en.lproj")},
        {C::localizeNotFoundStringsFile, QStringLiteral("The .strings file was not found under the folder /p/en.lproj")},
        {C::localizeLprojFolderNotFound, QStringLiteral("The .lproj folder was not found under the folder /p/en.lproj")},
        {C::appStorePrimaryLocalNotFound, QStringLiteral("Primary language not found")},
        {C::appStoreCurrentSectionNotFound, requestFail},
        {C::appInfoNotFound, requestFail},
        {C::appInfoIdNotFound, requestFail},
        {C::appStoreVersionIdNotFound, requestFail},
        {C::appAgeRatingDeclarationIdNotFound, requestFail},
        {C::appSectionNotFound, requestFail},
        {C::appPlatformNotFound, QStringLiteral("No platform information found for app")},
        {C::projectNameExist, QStringLiteral("Project name already exists")},
        {C::chooseSwiftGenConfigFile, QStringLiteral("Please select the yaml configuration file first")},
        {C::swiftGenProjectNameNotEmpty, QStringLiteral("Project name cannot be empty")},
        {C::swiftGenRootProjectPathNotEmpty, QStringLiteral("Please select the project root directory")},
        {C::swiftGenConfigFileDoesNotExist, QStringLiteral("The configuration file does not exist")},
        {C::swiftGenConfigFileReadFailed, QStringLiteral("Failed to read configuration file")},
        {C::swiftGenAtLeastItemConfigued, QStringLiteral("Please configure at least one item (text \u3001 color \u3001 image \u3001 json, etc.)")},
        {C::swiftGenWriteIntoFileFaied, QStringLiteral("The configuration failed to write to the file, perhaps there is no file access permission")},
        {C::zipFileNotExist, QStringLiteral("Unzip file does not exist")},
        {C::localizeProjectNameEmpty, QStringLiteral("Project name cannot be empty")},
        {C::localizeFoldersEmpty, QStringLiteral("varnolt folder cannot be empty")},
        {C::localizeFilesShouldNotEmpty, QStringLiteral("Internationalization file not found")},
        {C::localizeChooseProjectType, QStringLiteral("Please select the project type")},
        {C::localizeChooseProjectPath, QStringLiteral("Please select the xcodeproj path")},
        {C::localizeIsNotValidatedFolderStructure, QStringLiteral("Unsupported folder structure, each .lpro folder should contain only one .strings file,you should use the following folder structure YourFolderA/Localizable.strings and YourFolderB/InfoPlist.strings")},
        {C::localizeFolderNotExist, QStringLiteral("Folder does not exist")},
        {C::localizei18nGroupNotFound, QStringLiteral("Internationalization folder not found")},
        {C::localizeReadXcodeProjFail, QStringLiteral("Failed to read xcodeproj file")},
        {C::localRootPathNotEmpty, QStringLiteral("Please select the project root directory")},
        {C::nameIsRequired, QStringLiteral("Name is required")},
        {C::nameAlreadyExists, QStringLiteral("Name already exists")},
        {C::enterText, QStringLiteral("Please enter text")},
        {C::fileURLNotExist, QStringLiteral("The file url address does not exist")},
        {C::translateToken, QStringLiteral("Please configure your own translation API key in the settings first.")},
        {C::unknown, QStringLiteral("Unknown exception")},
    };
    // A case added to the enum without a row here stops the test at this point. The check compares
    // counts and not the kinds themselves, so list each case exactly once.
    ASSERT_EQ(std::size(cases), size_t(BookErrorCode::caseCount));
    for (const auto &c : cases) {
        const BookErrorCode code(c.kind, payload);
        // Several rows expect the same sentence, so the message alone would not tell which case
        // failed; the debug description is printed for that.
        EXPECT_EQ(code.message(), c.expected) << code.debugDescription().toStdString();
        // A business error shows its code's message.
        EXPECT_EQ(BookError::business(code).message(), c.expected);
    }
    // The path is not part of the message.
    EXPECT_EQ(BookErrorCode::fileOrFolderDoesNotExist(QStringLiteral("/a")).message(),
              BookErrorCode::fileOrFolderDoesNotExist(QStringLiteral("/b")).message());
}

// Two codes are equal when their case matches and, for a case that carries a text, the text
// matches too.
TEST(BookErrorCode, EqualityByCaseAndText)
{
    // The two strings are built separately, so this compares their content and not a shared
    // object.
    EXPECT_EQ(BookErrorCode::localizeInvalidateLanguageCode(QStringLiteral("xx")),
              BookErrorCode::localizeInvalidateLanguageCode(QStringLiteral("xx")));
    EXPECT_NE(BookErrorCode::localizeInvalidateLanguageCode(QStringLiteral("xx")),
              BookErrorCode::localizeInvalidateLanguageCode(QStringLiteral("yy")));
    // Neither code has a text, so the case alone has to make them differ.
    EXPECT_NE(BookErrorCode(C::nameIsRequired), BookErrorCode(C::nameAlreadyExists));
    // Cases without a text ignore one passed by mistake.
    EXPECT_EQ(BookErrorCode(C::unknown, QStringLiteral("x")), BookErrorCode(C::unknown));
}

TEST(BookError, MessagesAndEquality)
{
    // The database row wraps an error saying "disk I/O error" but expects only "Database
    // exception": the wrapped text is for diagnosis and must not reach the user. The business row
    // takes its message from the code inside it.
    const struct {
        BookError error;
        QString expected;
    } cases[] = {
        {BookError::token(401), QStringLiteral("Login Required")},
        {BookError::dbError(makeError<SystemError>(QStringLiteral("disk I/O error"))), QStringLiteral("Database exception")},
        {BookError::decode(), QStringLiteral("Decoding failed")},
        {BookError::networkUnreachable(), QStringLiteral("Please check the network connection status")},
        {BookError::timeout(), QStringLiteral("Request timed out")},
        {BookError::cancel(), QStringLiteral("Request canceled")},
        {BookError::failed(), requestFail},
        {BookError::business(BookErrorCode(C::localizeReadXcodeProjFail)), QStringLiteral("Failed to read xcodeproj file")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error.message(), c.expected) << c.error.debugDescription().toStdString();

    // The text of the wrapped error takes no part in equality: "a" and "b" still give equal
    // database errors. Code that must tell two of them apart cannot use == for it.
    EXPECT_EQ(BookError::dbError(makeError<SystemError>(QStringLiteral("a"))),
              BookError::dbError(makeError<SystemError>(QStringLiteral("b"))));
    // Unlike the database error, a token error does compare its number.
    EXPECT_NE(BookError::token(1), BookError::token(2));
    EXPECT_NE(BookError::timeout(), BookError::cancel());
    EXPECT_NE(BookError::business(BookErrorCode(C::unknown)), BookError::business(BookErrorCode(C::enterText)));

    // Through the shared error type, as callers carry it.
    const Error error = makeError<BookError>(BookError::timeout());
    // Must be an ASSERT: the next line dereferences the result, which is null when the error holds
    // another type.
    ASSERT_TRUE(errorAs<BookError>(error));
    EXPECT_EQ(errorAs<BookError>(error)->kind(), BookError::Case::timeout);
}

// The three predicates take the general Error type, so they have to cope with platform errors,
// with errors of unrelated types and with an empty Error.
TEST(FailureClassification, PredicatesOnAnyError)
{
    const Error timedOut = makeError<PlatformError>(URLErrorCode::timedOut, QStringLiteral("timed out"));
    // Has the same number as URLErrorCode::timedOut but a foreign domain. It is expected to count
    // as a timeout, which shows that the domain is not looked at.
    const Error otherDomain = makeError<PlatformError>(-1001, QStringLiteral("x"), QStringLiteral("OtherDomain"));
    const Error offline = makeError<PlatformError>(URLErrorCode::notConnectedToInternet, QStringLiteral("offline"));
    const Error cancelled = makeError<PlatformError>(URLErrorCode::cancelled, QStringLiteral("cancelled"));
    // Carries no URL error code, so isCancelled has to recognise it by its type, besides
    // recognising the platform's cancelled code.
    const Error task = makeError<TaskCancelledError>();
    const Error plain = makeError<SystemError>(QStringLiteral("x"));

    EXPECT_TRUE(isTimeout(timedOut));
    EXPECT_TRUE(isTimeout(otherDomain)) << "only the code counts";
    EXPECT_FALSE(isTimeout(offline));
    EXPECT_TRUE(isNotConnectedToInternet(offline));
    EXPECT_TRUE(isCancelled(cancelled));
    EXPECT_TRUE(isCancelled(task));
    // Error() holds nothing, so a predicate that reads the error without checking for that first
    // would fail here. The plain system error has no URL code to match.
    for (const Error &error : {plain, Error()}) {
        EXPECT_FALSE(isTimeout(error));
        EXPECT_FALSE(isNotConnectedToInternet(error));
        EXPECT_FALSE(isCancelled(error));
    }
}

// The outcome depends on the layers as well as on the innermost code. A timed-out platform error
// inside sessionTaskFailed gives timeout(), while the same error placed directly under
// R::underlying, without the HTTP client layer, gives failed().
TEST(FailureClassification, FailedRequests)
{
    const auto platform = [](URLErrorCode code) { return makeError<PlatformError>(code, QString()); };
    // The inner error defaults to an empty one, for cases such as explicitlyCancelled that have no
    // cause to wrap.
    const auto http = [](HttpClientError::Case kind, Error inner = {}) { return makeError<HttpClientError>(kind, inner); };
    using H = HttpClientError::Case;
    using R = RequestError::Case;
    // Two rows about cancelling differ on purpose: explicitlyCancelled becomes cancel(), but a
    // transfer that ends with the platform's cancelled code becomes failed(). Merging them would
    // make a transfer stopped by the system look like the caller's own choice.
    const struct {
        const char *name;
        RequestError error;
        BookError expected;
    } cases[] = {
        {"transfer timed out", {R::underlying, http(H::sessionTaskFailed, platform(URLErrorCode::timedOut))}, BookError::timeout()},
        {"transfer offline", {R::underlying, http(H::sessionTaskFailed, platform(URLErrorCode::notConnectedToInternet)), 0}, BookError::networkUnreachable()},
        {"explicitly cancelled", {R::underlying, http(H::explicitlyCancelled)}, BookError::cancel()},
        {"transfer cancelled by the system", {R::underlying, http(H::sessionTaskFailed, platform(URLErrorCode::cancelled))}, BookError::failed()},
        {"other transfer failure", {R::underlying, http(H::sessionTaskFailed, makeError<SystemError>(QStringLiteral("tls")))}, BookError::failed()},
        {"validation failure", {R::underlying, http(H::responseValidationFailed), 500}, BookError::failed()},
        {"not an HTTP client error", {R::underlying, platform(URLErrorCode::timedOut)}, BookError::failed()},
        {"refused status", {R::statusCode, {}, 404}, BookError::failed()},
        {"body does not decode", {R::mapping}, BookError::decode()},
    };
    // Many rows expect failed(), so the row's name is needed to find the one that broke.
    for (const auto &c : cases)
        EXPECT_EQ(classifyRequestFailure(c.error), c.expected) << c.name;
}
