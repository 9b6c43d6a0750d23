#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace varnolt {

/// A uniform type identifier over the desktop's MIME database. An identifier is a MIME type name
/// ("application/x-yaml") or one of the few platform identifiers the program names
/// ("public.folder", "public.yaml", "com.apple.xcode.project", ...), which map to MIME types.
/// An Xcode project has no MIME type: it is a folder whose name ends ".xcodeproj".
class UTI {
public:
    /// The four tag classes.
    enum class TagClass {
        filenameExtension, ///< suffixes without the dot ("yml")
        mimeType,          ///< the MIME type and its aliases
        pasteboardType,    ///< the MIME type, as the clipboard names data
        osType,            ///< none on this platform
    };

    /// A type declaration as a dictionary, read through the platform's key names.
    struct Declaration {
        QVariantMap raw;

        std::optional<QString> identifier() const;
        QVariantMap tagSpecification() const;
        QList<UTI> conformsTo() const;
        std::optional<QString> iconFile() const;
        std::optional<QUrl> referenceURL() const;
        std::optional<QString> version() const;
        QList<Declaration> exportedTypeDeclarations() const;
        QList<Declaration> importedTypeDeclarations() const;
        QString description() const;
    };

    explicit UTI(QString utiString) : utiString(std::move(utiString)) {}

    QString utiString;

    /// Platform identifiers the program names.
    static const QString folder;      ///< "public.folder"
    static const QString yaml;        ///< "public.yaml"
    static const QString tiff;        ///< "public.tiff"
    static const QString fileURL;     ///< "public.file-url"
    static const QString image;       ///< "public.image"
    static const QString xcodeProject; ///< "com.apple.xcode.project"

    /// The preferred identifier of a tag, optionally only among those conforming to `conformingTo`.
    static std::optional<UTI> preferredIdentifier(TagClass tagClass, const QString &tag,
                                                  const std::optional<UTI> &conformingTo = std::nullopt);
    /// Every identifier of a tag, preferred first.
    static QList<UTI> allIdentifiers(TagClass tagClass, const QString &tag,
                                     const std::optional<UTI> &conformingTo = std::nullopt);
    /// This identifier's preferred tag of a class.
    std::optional<QString> preferredTag(TagClass tagClass) const;
    /// All of this identifier's tags of a class.
    QStringList allTags(TagClass tagClass) const;

    std::optional<QString> preferredFilenameExtension() const { return preferredTag(TagClass::filenameExtension); }
    std::optional<QString> preferredMIMEType() const { return preferredTag(TagClass::mimeType); }
    std::optional<QString> preferredPasteboardType() const { return preferredTag(TagClass::pasteboardType); }
    std::optional<QString> preferredOSType() const { return preferredTag(TagClass::osType); }
    QStringList filenameExtensions() const { return allTags(TagClass::filenameExtension); }
    QStringList mimeTypes() const { return allTags(TagClass::mimeType); }
    QStringList pasteboardTypes() const { return allTags(TagClass::pasteboardType); }
    QStringList osTypes() const { return allTags(TagClass::osType); }

    /// This type is the other or inherits from it.
    bool conforms(const UTI &other) const;
    /// Known to the MIME database or to the platform table.
    bool isDeclared() const;
    /// Made up for an unknown tag ("dyn." identifiers).
    bool isDynamic() const;
    /// The type's comment in the user's language, else the identifier itself.
    QString description() const;
    QString debugDescription() const { return utiString; }
    /// The declaration built from the type; empty for an unknown identifier.
    Declaration declaration() const;
    /// No bundle declares types here: always none.
    std::optional<QString> declaringBundle() const;
    /// Always none: without a declaring bundle there is no icon file to find.
    std::optional<QUrl> iconFileURL() const;

    /// Equal when both name the same type, aliases resolved ("text/yaml" is "application/x-yaml").
    friend bool operator==(const UTI &a, const UTI &b);
    friend bool operator==(const UTI &a, const QString &identifier) { return a == UTI(identifier); }
};

} // namespace varnolt
