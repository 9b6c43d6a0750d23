/*
 * Checks a type identifier class that accepts both MIME names and dotted identifiers and resolves
 * them to one underlying type. The tests go from tags such as a file suffix to identifiers and
 * back, then compare types, and finally read the declaration behind a type. Lookups that find
 * nothing give an empty optional, list or map, so much of the checking is about these empty
 * results.
 */
#include "uikit/uti.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

using Tag = UTI::TagClass;

TEST(UTITest, TagsAndIdentifiers)
{
    const std::optional<UTI> yml = UTI::preferredIdentifier(Tag::filenameExtension, QStringLiteral("yml"));
    ASSERT_TRUE(yml);
    EXPECT_EQ(*yml, UTI(UTI::yaml));
    EXPECT_TRUE(UTI(UTI::yaml).filenameExtensions().contains(QStringLiteral("yaml")));
    EXPECT_TRUE(UTI(UTI::yaml).filenameExtensions().contains(QStringLiteral("yml")));
    // The MIME class lists the type and its aliases; the pasteboard names the type; OSType nothing.
    const QStringList mimes = UTI(UTI::yaml).mimeTypes();
    // value(0) gives an empty string for an empty list, so a missing type fails this comparison
    // instead of reading out of bounds.
    EXPECT_EQ(mimes.value(0), QStringLiteral("application/x-yaml"));
    EXPECT_TRUE(mimes.contains(QStringLiteral("text/yaml")));
    EXPECT_EQ(UTI(UTI::yaml).preferredPasteboardType(), QStringLiteral("application/x-yaml"));
    EXPECT_EQ(UTI(UTI::yaml).preferredOSType(), std::nullopt);
    EXPECT_TRUE(UTI(UTI::yaml).osTypes().isEmpty());

    EXPECT_EQ(UTI::preferredIdentifier(Tag::filenameExtension, QStringLiteral("xcodeproj")), UTI(UTI::xcodeProject));
    EXPECT_EQ(UTI(UTI::xcodeProject).preferredFilenameExtension(), QStringLiteral("xcodeproj"));
    EXPECT_EQ(UTI::preferredIdentifier(Tag::mimeType, QStringLiteral("text/x-yaml")), UTI(UTI::yaml));
    EXPECT_EQ(UTI::preferredIdentifier(Tag::osType, QStringLiteral("TEXT")), std::nullopt);
    EXPECT_TRUE(UTI::allIdentifiers(Tag::mimeType, QStringLiteral("no/such-type")).isEmpty());
    // Restricted to images, a YAML suffix has no identifier; a TIFF one does.
    EXPECT_EQ(UTI::preferredIdentifier(Tag::filenameExtension, QStringLiteral("yml"), UTI(UTI::image)), std::nullopt);
    EXPECT_EQ(UTI::preferredIdentifier(Tag::filenameExtension, QStringLiteral("tif"), UTI(UTI::image)), UTI(UTI::tiff));
}

TEST(UTITest, EqualityResolvesAliasesAndConformanceIsInheritance)
{
    // Names are resolved before they are compared, so text/x-yaml equals public.yaml. Names
    // without a known type are still told apart by their text, as the com.example cases show.
    struct Case {
        const char *a;
        const char *b;
        bool equal;
    };
    const Case cases[] = {
        {"text/yaml", "application/x-yaml", true},
        {"text/x-yaml", "public.yaml", true},
        {"public.folder", "inode/directory", true},
        {"public.directory", "public.folder", true},
        {"public.tiff", "image/tiff", true},
        {"application/x-yaml", "image/tiff", false},
        {"com.example.unknown", "com.example.unknown", true},
        {"com.example.unknown", "com.example.other", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UTI(QString::fromLatin1(c.a)) == UTI(QString::fromLatin1(c.b)), c.equal) << c.a << " vs " << c.b;
    EXPECT_TRUE(UTI(QStringLiteral("text/yaml")) == QStringLiteral("application/x-yaml"));

    // Conformance runs one way, from the special type to the general: YAML is plain text, but
    // plain text is not YAML.
    EXPECT_TRUE(UTI(UTI::yaml).conforms(UTI(QStringLiteral("text/plain"))));
    EXPECT_FALSE(UTI(QStringLiteral("text/plain")).conforms(UTI(UTI::yaml)));
    EXPECT_TRUE(UTI(UTI::tiff).conforms(UTI(UTI::image)));
    EXPECT_TRUE(UTI(UTI::xcodeProject).conforms(UTI(UTI::folder)));
    EXPECT_FALSE(UTI(UTI::folder).conforms(UTI(UTI::xcodeProject)));
}

TEST(UTITest, DescriptionsAndDeclarations)
{
    const UTI unknown(QStringLiteral("com.example.nothing"));
    EXPECT_FALSE(unknown.isDeclared());
    // Without a declaration, the description falls back to the identifier itself.
    EXPECT_EQ(unknown.description(), QStringLiteral("com.example.nothing"));
    EXPECT_TRUE(unknown.declaration().raw.isEmpty());
    EXPECT_EQ(unknown.declaringBundle(), std::nullopt);
    EXPECT_EQ(unknown.iconFileURL(), std::nullopt);
    EXPECT_TRUE(UTI(QStringLiteral("dyn.ah62d4rv4ge80")).isDynamic());

    const UTI yaml(QStringLiteral("text/yaml"));
    EXPECT_TRUE(yaml.isDeclared());
    EXPECT_NE(yaml.description(), yaml.utiString);
    const UTI::Declaration declared = yaml.declaration();
    // The declaration carries the name of the resolved type, although this object was made from
    // the alias text/yaml.
    EXPECT_EQ(declared.identifier(), QStringLiteral("application/x-yaml"));
    EXPECT_TRUE(declared.conformsTo().contains(UTI(QStringLiteral("text/plain"))));
    EXPECT_TRUE(declared.tagSpecification().value(QStringLiteral("public.filename-extension")).toStringList().contains(
        QStringLiteral("yml")));
    EXPECT_EQ(yaml.iconFileURL(), std::nullopt);
}

TEST(UTITest, DeclarationFieldsReadTheirDefaults)
{
    // Holds a raw map with values of mixed kinds: a single text where a list is possible, a number
    // where a text is needed, and a nested declaration.
    UTI::Declaration one{{{QStringLiteral("UTTypeConformsTo"), QStringLiteral("public.folder")},
                          {QStringLiteral("UTTypeIdentifier"), 7},
                          {QStringLiteral("UTTypeReferenceURL"), QStringLiteral("https://example.com/type")},
                          {QStringLiteral("UTTypeVersion"), QStringLiteral("1.0")},
                          {QStringLiteral("UTImportedTypeDeclarations"),
                           QVariantList{QVariantMap{{QStringLiteral("UTTypeIdentifier"), QStringLiteral("a.b")}}}}}};
    // A single text is read as a list with one entry.
    EXPECT_EQ(one.conformsTo(), QList<UTI>{UTI(UTI::folder)});
    EXPECT_EQ(one.identifier(), std::nullopt) << "not a text";
    EXPECT_EQ(one.referenceURL(), QUrl(QStringLiteral("https://example.com/type")));
    EXPECT_EQ(one.version(), QStringLiteral("1.0"));
    // Keys that are absent read as empty, so a caller need not test for them first.
    EXPECT_TRUE(one.tagSpecification().isEmpty());
    EXPECT_TRUE(one.exportedTypeDeclarations().isEmpty());
    ASSERT_EQ(one.importedTypeDeclarations().size(), 1);
    // Nested entries are declarations themselves, so their fields are read by the same rules.
    EXPECT_EQ(one.importedTypeDeclarations().first().identifier(), QStringLiteral("a.b"));

    // A number in place of a type name and a URL with an unclosed bracket are both dropped: the
    // reader gives an empty list and an empty optional.
    UTI::Declaration broken{{{QStringLiteral("UTTypeConformsTo"), 3},
                             {QStringLiteral("UTTypeReferenceURL"), QStringLiteral("http://[bad")}}};
    EXPECT_TRUE(broken.conformsTo().isEmpty());
    EXPECT_EQ(broken.referenceURL(), std::nullopt);
}

} // namespace
} // namespace varnolt
