/*
 * Answers questions about file types by turning an identifier into a Resolved value and reading
 * the answer from it. resolve() is the one gateway: it maps platform names to MIME names, asks the
 * shared MIME database and leaves what it cannot place as unknown. Tags lead to identifiers
 * through allIdentifiers(), identifiers lead to tags through allTags(), and the preferred variants
 * pick from those lists. Equality compares canonical names, so two spellings of one type count as
 * the same. Declarations read a dictionary by key, and declaration() fills one under the same
 * keys.
 */
#include "uikit/uti.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace varnolt {

// resolve() builds its lookup table from these constants on its first call, so a static object in
// another source file must not use UTI in its initialiser: these strings may not exist yet.
const QString UTI::folder = QStringLiteral("public.folder");
const QString UTI::yaml = QStringLiteral("public.yaml");
const QString UTI::tiff = QStringLiteral("public.tiff");
const QString UTI::fileURL = QStringLiteral("public.file-url");
const QString UTI::image = QStringLiteral("public.image");
const QString UTI::xcodeProject = QStringLiteral("com.apple.xcode.project");

namespace {

const QString kIdentifierKey = QStringLiteral("UTTypeIdentifier");
const QString kTagSpecificationKey = QStringLiteral("UTTypeTagSpecification");
const QString kConformsToKey = QStringLiteral("UTTypeConformsTo");
const QString kIconFileKey = QStringLiteral("UTTypeIconFile");
const QString kReferenceURLKey = QStringLiteral("UTTypeReferenceURL");
const QString kVersionKey = QStringLiteral("UTTypeVersion");
const QString kDescriptionKey = QStringLiteral("UTTypeDescription");
const QString kExportedKey = QStringLiteral("UTExportedTypeDeclarations");
const QString kImportedKey = QStringLiteral("UTImportedTypeDeclarations");
const QString kExtensionTag = QStringLiteral("public.filename-extension");
const QString kMimeTag = QStringLiteral("public.mime-type");

const QString kDirectoryMime = QStringLiteral("inode/directory");
const QString kXcodeExtension = QStringLiteral("xcodeproj");

// What an identifier names: a MIME type, the Xcode project (a folder with a suffix, which the MIME
// database does not know), every image type at once, or nothing known.
struct Resolved {
    // Unknown is the default, so a plain `return {}` in resolve() means "not known". The type
    // below is valid only when the kind is mime.
    enum Kind { unknown, mime, xcode, image } kind = unknown;
    QMimeType type;

    // Gives one spelling per type, which equality relies on: "public.tiff" and "image/tiff" both
    // become "image/tiff". Unknown text comes back unchanged, so unknown identifiers are equal
    // only when their text is.
    QString canonical(const QString &text) const
    {
        switch (kind) {
        case mime:
            return type.name();
        case xcode:
            return UTI::xcodeProject;
        case image:
            return UTI::image;
        case unknown:
            break;
        }
        return text;
    }
};

QMimeDatabase &database()
{
    static QMimeDatabase db;
    return db;
}

Resolved resolve(const QString &text)
{
    static const QHash<QString, QString> platformToMime = {
        {UTI::folder, kDirectoryMime},
        {QStringLiteral("public.directory"), kDirectoryMime},
        {UTI::yaml, QStringLiteral("application/x-yaml")},
        {UTI::tiff, QStringLiteral("image/tiff")},
        {UTI::fileURL, QStringLiteral("text/uri-list")},
    };
    // These two are settled before the table because neither has a MIME type of its own to look
    // up.
    if (text == UTI::xcodeProject)
        return {Resolved::xcode, {}};
    if (text == UTI::image)
        return {Resolved::image, {}};
    // Text that is not in the table stands for itself: "image/png" passes straight through, while
    // an unlisted platform name has no slash and ends as unknown.
    const QString name = platformToMime.value(text, text);
    // Only names that look like MIME types: mimeTypeForName also answers file names.
    if (!name.contains(u'/'))
        return {};
    // The lookup also accepts aliases and returns the type under its main name, so callers never
    // need to handle an alias themselves.
    const QMimeType type = database().mimeTypeForName(name);
    if (!type.isValid())
        return {};
    return {Resolved::mime, type};
}

// The main name comes first because preferredTag() takes the first entry.
QStringList mimeNames(const QMimeType &type)
{
    return QStringList{type.name()} + type.aliases();
}

UTI identifierOf(const QMimeType &type)
{
    return UTI(type.name());
}

// Accepts a single string as a list of one, since a dictionary may hold either form. One item that
// is not a string voids the whole list instead of being skipped.
QStringList stringList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList list;
        for (const QVariant &item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return {};
            list.append(item.toString());
        }
        return list;
    }
    return {};
}

// A missing key yields an invalid variant and so gives none, as does a value of another type;
// nothing is converted to text. An empty string still counts as present.
std::optional<QString> textEntry(const QVariantMap &raw, const QString &key)
{
    const QVariant value = raw.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Accepts only a list made up of dictionaries; a single item of another type empties the whole
// result, as in stringList().
QList<UTI::Declaration> declarationList(const QVariantMap &raw, const QString &key)
{
    const QVariant value = raw.value(key);
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QList<UTI::Declaration> list;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            return {};
        list.append(UTI::Declaration{item.toMap()});
    }
    return list;
}

} // namespace

std::optional<QString> UTI::Declaration::identifier() const { return textEntry(raw, kIdentifierKey); }

QVariantMap UTI::Declaration::tagSpecification() const
{
    const QVariant value = raw.value(kTagSpecificationKey);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QList<UTI> UTI::Declaration::conformsTo() const
{
    QList<UTI> list;
    for (const QString &text : stringList(raw.value(kConformsToKey)))
        list.append(UTI(text));
    return list;
}

std::optional<QString> UTI::Declaration::iconFile() const { return textEntry(raw, kIconFileKey); }

std::optional<QUrl> UTI::Declaration::referenceURL() const
{
    const std::optional<QString> text = textEntry(raw, kReferenceURLKey);
    if (!text)
        return std::nullopt;
    // Strict parsing rejects malformed text instead of repairing it. A scheme is not required, so
    // relative text can still pass.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> UTI::Declaration::version() const { return textEntry(raw, kVersionKey); }

QList<UTI::Declaration> UTI::Declaration::exportedTypeDeclarations() const { return declarationList(raw, kExportedKey); }

QList<UTI::Declaration> UTI::Declaration::importedTypeDeclarations() const { return declarationList(raw, kImportedKey); }

QString UTI::Declaration::description() const
{
    QStringList parts;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it)
        parts.append(it.key() + QStringLiteral(" = ") + it.value().toString());
    return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
}

// Depends on allIdentifiers() keeping the preferred type first, after filtering as well.
std::optional<UTI> UTI::preferredIdentifier(TagClass tagClass, const QString &tag, const std::optional<UTI> &conformingTo)
{
    const QList<UTI> all = allIdentifiers(tagClass, tag, conformingTo);
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

QList<UTI> UTI::allIdentifiers(TagClass tagClass, const QString &tag, const std::optional<UTI> &conformingTo)
{
    QList<UTI> found;
    switch (tagClass) {
    case TagClass::filenameExtension: {
        if (tag.isEmpty())
            break;
        // The MIME database does not know this suffix, so it is answered here, in any letter case,
        // before the lookup.
        if (tag.compare(kXcodeExtension, Qt::CaseInsensitive) == 0) {
            found.append(UTI(xcodeProject));
            break;
        }
        // The database matches patterns against whole file names, so the bare suffix needs a stem:
        // "tiff" is looked up as "file.tiff". Several types may match, and all are kept.
        const QString name = QStringLiteral("file.") + tag;
        for (const QMimeType &type : database().mimeTypesForFileName(name))
            found.append(identifierOf(type));
        break;
    }
    case TagClass::mimeType:
    case TagClass::pasteboardType: {
        const Resolved resolved = resolve(tag);
        // Only a real MIME type counts as a tag here; "public.image" and the Xcode identifier
        // resolve to other kinds and find nothing.
        if (resolved.kind == Resolved::mime)
            found.append(identifierOf(resolved.type));
        break;
    }
    case TagClass::osType:
        break;
    }
    // Filtering keeps the order, so the first one left is the preferred one among those that
    // conform.
    if (conformingTo) {
        QList<UTI> kept;
        for (const UTI &uti : found)
            if (uti.conforms(*conformingTo))
                kept.append(uti);
        return kept;
    }
    return found;
}

std::optional<QString> UTI::preferredTag(TagClass tagClass) const
{
    const QStringList tags = allTags(tagClass);
    if (tags.isEmpty())
        return std::nullopt;
    // The database's preferred suffix wins over the first listed one. When it names none, the
    // first suffix is used.
    if (tagClass == TagClass::filenameExtension) {
        const Resolved resolved = resolve(utiString);
        if (resolved.kind == Resolved::mime && !resolved.type.preferredSuffix().isEmpty())
            return resolved.type.preferredSuffix();
    }
    return tags.first();
}

// Only MIME types have tags, apart from the Xcode project with its single suffix; the general
// image type and unknown identifiers give an empty list.
QStringList UTI::allTags(TagClass tagClass) const
{
    const Resolved resolved = resolve(utiString);
    switch (tagClass) {
    case TagClass::filenameExtension:
        if (resolved.kind == Resolved::xcode)
            return {kXcodeExtension};
        if (resolved.kind == Resolved::mime)
            return resolved.type.suffixes();
        return {};
    case TagClass::mimeType:
        if (resolved.kind == Resolved::mime)
            return mimeNames(resolved.type);
        return {};
    case TagClass::pasteboardType:
        if (resolved.kind == Resolved::mime)
            return {resolved.type.name()};
        return {};
    case TagClass::osType:
        return {};
    }
    return {};
}

bool UTI::conforms(const UTI &other) const
{
    // Equality comes first because it is the only way an unknown identifier, the Xcode project or
    // the general image type conforms to itself; the switch below would refuse them.
    if (*this == other)
        return true;
    const Resolved self = resolve(utiString);
    const Resolved target = resolve(other.utiString);
    switch (target.kind) {
    case Resolved::unknown:
    case Resolved::xcode:
        return false;
    case Resolved::image:
        // The general image type has no entry in the database to inherit from, so membership is
        // judged by the name's prefix: "image/png" conforms, "text/plain" does not.
        return self.kind == Resolved::mime && self.type.name().startsWith(u"image/");
    case Resolved::mime:
        // An Xcode project is a folder.
        if (self.kind == Resolved::xcode)
            return target.type.name() == kDirectoryMime;
        // Inheritance covers indirect parents too, not just the direct ones that declaration()
        // lists.
        return self.kind == Resolved::mime && self.type.inherits(target.type.name());
    }
    return false;
}

bool UTI::isDeclared() const { return resolve(utiString).kind != Resolved::unknown; }

bool UTI::isDynamic() const { return utiString.startsWith(u"dyn."); }

QString UTI::description() const
{
    const Resolved resolved = resolve(utiString);
    switch (resolved.kind) {
    case Resolved::mime:
        // A type without a comment falls through to the identifier as it was written, not its
        // canonical name.
        if (!resolved.type.comment().isEmpty())
            return resolved.type.comment();
        break;
    case Resolved::xcode:
        return QStringLiteral("Xcode project");
    case Resolved::image:
        return QStringLiteral("image");
    case Resolved::unknown:
        break;
    }
    return utiString;
}

UTI::Declaration UTI::declaration() const
{
    const Resolved resolved = resolve(utiString);
    if (resolved.kind == Resolved::unknown)
        return {};
    QVariantMap raw;
    // Stores the canonical name, so a declaration made from "public.tiff" identifies itself as
    // "image/tiff".
    raw.insert(kIdentifierKey, resolved.canonical(utiString));
    raw.insert(kDescriptionKey, description());
    QVariantMap tags;
    if (const QStringList suffixes = allTags(TagClass::filenameExtension); !suffixes.isEmpty())
        tags.insert(kExtensionTag, suffixes);
    if (const QStringList mimes = allTags(TagClass::mimeType); !mimes.isEmpty())
        tags.insert(kMimeTag, mimes);
    // Inserted even when empty, as for the general image type, while a tag class without values
    // gets no key at all.
    raw.insert(kTagSpecificationKey, tags);
    QStringList parents;
    if (resolved.kind == Resolved::mime)
        parents = resolved.type.parentMimeTypes();
    else if (resolved.kind == Resolved::xcode)
        parents = {kDirectoryMime};
    // Parents are stored as MIME names. Read back through conformsTo(), "inode/directory" still
    // equals UTI::folder, because equality resolves both sides.
    raw.insert(kConformsToKey, parents);
    return {raw};
}

std::optional<QString> UTI::declaringBundle() const { return std::nullopt; }

std::optional<QUrl> UTI::iconFileURL() const
{
    // The icon is looked up in the declaring bundle, and no bundle declares types here.
    if (!declaration().iconFile() || !declaringBundle())
        return std::nullopt;
    return std::nullopt;
}

// Compares what the identifiers resolve to, not their text: "public.folder" and "public.directory"
// are equal since both become "inode/directory".
bool operator==(const UTI &a, const UTI &b)
{
    return resolve(a.utiString).canonical(a.utiString) == resolve(b.utiString).canonical(b.utiString);
}

} // namespace varnolt
