/*
 * Turns each error case into a UI text catalogue key, looks the message up by that key, and hashes
 * errors by their case alone.
 */
#include "formats/xcode/xcodefilewriteerror.h"

#include "text/uitext.h"

#include <QHashFunctions>

namespace varnolt {

QString XcodeFileWriteError::textKey(Case kind)
{
    // Without a default label, a compiler's switch warning can point out a case added to the enum
    // but given no key here.
    switch (kind) {
    case Case::noGroupName: return QStringLiteral("file_the_filegroup_was_not_found");
    case Case::notFileAbsolutePath: return QStringLiteral("file_failed_to_add_language_file");
    case Case::atLeastOneLanguage: return QStringLiteral("at_least_one_language");
    case Case::readXcodeProj: return QStringLiteral("failed_to_read_xcode_project");
    case Case::fileReferenceNotFound: return QStringLiteral("no_files_found_to_delete");
    case Case::writeXcodeProj: return QStringLiteral("failed_to_write_xcode_project");
    case Case::readXcStrings: return QStringLiteral("failed_to_read_xcstrings_data");
    case Case::writeXcStrigns: return QStringLiteral("failed_to_write_data_to_xcstrings_file");
    case Case::workspaceShouldNotBeEmpty: return QStringLiteral("workspace_should_not_be_empty");
    case Case::noProj: return QStringLiteral("no_proj");
    case Case::noProjPath: return QStringLiteral("no_proj_path");
    case Case::xmlFileDeleteFail: return QStringLiteral("failed_to_delete_xml_file");
    case Case::jsonFileDeleteFail: return QStringLiteral("failed_to_delete_json_file");
    case Case::deleteLanguageFail: return QStringLiteral("failed_to_delete_language");
    case Case::deviceNameWrong: return QStringLiteral("device_name_misspelled");
    case Case::pluralNameWrong: return QStringLiteral("misspelling_of_plural_characters");
    case Case::keyIsEmpty: return QStringLiteral("key_is_empty");
    case Case::modifyKeyNotSupport: return QStringLiteral("modify_key_not_support");
    }
    // Reached only by a value outside the enumerators, such as 18 cast to Case when the last one
    // is 17; the key is then a null string.
    return {};
}

QString XcodeFileWriteError::message() const
{
    // Looked up again at each call, as the error stores only its case and no text.
    return UIText::text(textKey(m_case));
}

size_t qHash(const XcodeFileWriteError &error, size_t seed) noexcept
{
    // Equal errors hash alike because operator== compares the same kind. The leading :: is needed:
    // inside this namespace the function's own name hides Qt's overload for int.
    return ::qHash(static_cast<int>(error.kind()), seed);
}

} // namespace varnolt
