#pragma once

#include "core/error.h"
#include "core/filetype.h"
#include "core/localizable.h"

#include <QString>

#include <optional>

namespace varnolt {

/// One key to add, as the add-key form holds it.
struct LocalizeKeyValue {
    QString key;
    QString value;
    QString comment;
    QString module;

    friend bool operator==(const LocalizeKeyValue &, const LocalizeKeyValue &) = default;
};

/// Why a key cannot be added.
enum class LocalizeKeyValueAddError {
    keyIsEmpty,
    keyExist,
    keyContainsWhiteSpace,
    valueIsEmpty,
    valueSetsIsNil,
    /// The source-language setting names no language of the group: no file would hold the value.
    sourceLanguageMissing,
    none,
};

/// The message shown in the form's error label.
QString message(LocalizeKeyValueAddError error);

/// The error as a value of the program's error type.
class KeyValueAddError final : public AppError {
public:
    explicit KeyValueAddError(LocalizeKeyValueAddError kind) : m_kind(kind) {}
    LocalizeKeyValueAddError kind() const { return m_kind; }
    QString message() const override { return varnolt::message(m_kind); }
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    LocalizeKeyValueAddError m_kind;
};

/// The key as the form rewrites it while it is typed: lower case, and with `autoJoin` every space
/// or tab replaced by "_" (two spaces become two underscores). Line breaks are kept.
QString normalizeKey(const QString &key, bool autoJoin);

/// `module` + "_" + `key` when the module is not empty, else `key`: the key of the added row.
QString joinedKey(const LocalizeKeyValue &keyValue);

/// The form's own checks, in order: an empty key, a key holding a space, an empty value.
std::optional<LocalizeKeyValueAddError> checkKeyValue(const LocalizeKeyValue &keyValue);

/// The checks against the target: a group must be chosen, the joined key must be new in it
/// (case-sensitive), and the source language (`sourceLanguageCode`) must be one of its languages.
std::optional<LocalizeKeyValueAddError> validateKeyValue(const LocalizeKeyValue &keyValue, const FileGroup *group,
                                                         const QString &sourceLanguageCode);

/// The value as it is stored for a group of `type`: in .strings and Android resources, whose
/// values are kept escaped, every single or double quote gets a backslash unless one already
/// escapes it; other formats keep the text as typed. Backslashes are never doubled.
QString escapeValue(const QString &value, FileType type);

/// The new row: the joined key, the comment, and the escaped value in the source language.
/// Call after validateKeyValue has passed.
FileValueSetPtr makeKeyValueRow(const LocalizeKeyValue &keyValue, const FileGroup &group,
                                const QString &sourceLanguageCode);

} // namespace varnolt
