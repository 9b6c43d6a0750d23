#pragma once

// Reading and editing Xcode project files (.xcodeproj/project.pbxproj).
//
// The project keeps the file's text. Writing splices only what changed into it: an unchanged
// project writes back byte for byte; a changed object is re-serialised in Xcode's layout at
// its place; an added object goes into its "/* Begin <isa> section */", sorted by id; a deleted
// object's lines go. Several threads may read one project at once; a change needs the project
// to itself.
//
// Objects are reached through handles (`PBXObject` and its typed kinds): small values naming
// the project and an object id. A handle stays usable while its project lives (also after the
// project is moved); the handle of a deleted or missing object reads as empty.

#include "platform/xcodeproj/plist.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace varnolt::xcodeproj {

/// Why a project operation failed, as a small value; callers wrap it in their own error type.
struct XcodeProjectError {
    enum class Kind {
        unreadable,      ///< the project file could not be read (description from the file system)
        parse,           ///< not a property list (`parseError` says where)
        notAProject,     ///< a property list without an objects table or a root PBXProject
        noSuchObject,    ///< an object or a parent group the operation needs is missing
        noPath,          ///< a full path cannot be composed (a "<group>" element without parent, ...)
        writeFailed,     ///< the file could not be written
    };
    Kind kind = Kind::unreadable;
    QString path;
    QString description;
    std::optional<PlistParseError> parseError;
    /// One line for a console or a message: what failed and where.
    QString message() const;
};

template <typename T>
using ProjectResult = std::expected<T, XcodeProjectError>;

class XcodeProject;
class PBXGroup;
class PBXBuildFile;
class PBXBuildPhase;
class PBXResourcesBuildPhase;
class XCConfigurationList;
class XCBuildConfiguration;
class PBXNativeTarget;
class PBXFileSystemSynchronizedBuildFileExceptionSet;

namespace detail {
struct ProjectData;
struct ObjectData;
}

/// Any object of the objects table.
class PBXObject {
public:
    PBXObject() = default;

    /// True for a handle of an object that is in the project.
    bool isValid() const;
    explicit operator bool() const { return isValid(); }
    /// The object id (24 hexadecimal digits in Xcode's files, but any key is accepted).
    const QString &id() const { return m_id; }
    /// The "isa" text; empty for an invalid handle.
    QString isa() const;

    /// All fields ("isa" included) in file order.
    PlistDictionary fields() const;
    std::optional<PlistValue> field(const QString &key) const;
    /// The text of `key` when it is a string.
    std::optional<QString> string(const QString &key) const;
    /// The string items of an array field.
    QStringList strings(const QString &key) const;
    /// Sets a field (added at Xcode's sorted place when new) and marks the object changed;
    /// a value equal to the present one (annotations included) changes nothing.
    void setField(const QString &key, const PlistValue &value);
    /// Removes a field; false when it was not there.
    bool removeField(const QString &key);

    /// This object as a typed kind, or an invalid handle when its isa is not that kind
    /// (`T::matches(isa)`).
    template <typename T>
    T as() const
    {
        T typed;
        if (isValid() && T::matches(isa()))
            static_cast<PBXObject &>(typed) = *this;
        return typed;
    }

    bool operator==(const PBXObject &other) const { return m_data == other.m_data && m_id == other.m_id; }

    static bool matches(const QString &) { return true; }

    /// For the project's own use: handles are made by `XcodeProject`.
    PBXObject(detail::ProjectData *data, QString id);
    PBXObject(detail::ProjectData *data, detail::ObjectData *object);

protected:
    friend class XcodeProject;
    /// The object, or none when it is not (or no longer) in the project.
    detail::ObjectData *resolved() const;
    detail::ProjectData *m_data = nullptr;
    QString m_id;
    /// The object the id named when the handle was made: spares a search of the table for as
    /// long as that object is in the project.
    detail::ObjectData *m_object = nullptr;
};

/// Groups, variant groups, file references and synchronized folders: whatever sits in a
/// group's children.
class PBXFileElement : public PBXObject {
public:
    using PBXObject::PBXObject;
    std::optional<QString> name() const;
    void setName(const QString &name);
    std::optional<QString> path() const;
    std::optional<QString> sourceTree() const;
    /// The group whose children hold this element, or an invalid handle (the main group,
    /// an orphan). From the child-to-parent index.
    PBXGroup parent() const;
    static bool matches(const QString &isa);
};

/// PBXGroup and its kinds (PBXVariantGroup, XCVersionGroup): elements with children.
class PBXGroup : public PBXFileElement {
public:
    using PBXFileElement::PBXFileElement;
    /// The child elements in order; ids naming no object are skipped.
    QList<PBXFileElement> children() const;
    QStringList childIds() const;
    /// Replaces the children (annotations of the ids are Xcode's).
    void setChildren(const QList<PBXFileElement> &children);
    static bool matches(const QString &isa);
};

class PBXVariantGroup : public PBXGroup {
public:
    using PBXGroup::PBXGroup;
    static bool matches(const QString &isa);
};

class PBXFileReference : public PBXFileElement {
public:
    using PBXFileElement::PBXFileElement;
    std::optional<QString> lastKnownFileType() const;
    std::optional<QString> explicitFileType() const;
    static bool matches(const QString &isa);
};

/// An Xcode 16 folder whose files are found on disk, not listed in the project.
class PBXFileSystemSynchronizedRootGroup : public PBXFileElement {
public:
    using PBXFileElement::PBXFileElement;
    /// Its exception sets of kind PBXFileSystemSynchronizedBuildFileExceptionSet, in order.
    QList<PBXFileSystemSynchronizedBuildFileExceptionSet> exceptions() const;
    static bool matches(const QString &isa);
};

/// Files of a synchronized folder whose membership in `target()` differs from the folder's.
class PBXFileSystemSynchronizedBuildFileExceptionSet : public PBXObject {
public:
    using PBXObject::PBXObject;
    /// Paths relative to the synchronized folder.
    QStringList membershipExceptions() const;
    PBXNativeTarget target() const;
    static bool matches(const QString &isa);
};

class PBXBuildFile : public PBXObject {
public:
    using PBXObject::PBXObject;
    /// The element built (a file reference or a variant group), or an invalid handle.
    PBXFileElement fileRef() const;
    static bool matches(const QString &isa);
};

/// Any build phase (isa ending in "BuildPhase").
class PBXBuildPhase : public PBXObject {
public:
    using PBXObject::PBXObject;
    QList<PBXBuildFile> files() const;
    static bool matches(const QString &isa);
};

class PBXResourcesBuildPhase : public PBXBuildPhase {
public:
    using PBXBuildPhase::PBXBuildPhase;
    static bool matches(const QString &isa);
};

class XCBuildConfiguration : public PBXObject {
public:
    using PBXObject::PBXObject;
    std::optional<QString> name() const;
    PlistDictionary buildSettings() const;
    void setBuildSettings(const PlistDictionary &settings);
    /// One setting's value when the configuration has it.
    std::optional<PlistValue> buildSetting(const QString &name) const;
    void setBuildSetting(const QString &name, const PlistValue &value);
    bool removeBuildSetting(const QString &name);
    static bool matches(const QString &isa);
};

class XCConfigurationList : public PBXObject {
public:
    using PBXObject::PBXObject;
    QList<XCBuildConfiguration> buildConfigurations() const;
    static bool matches(const QString &isa);
};

class PBXNativeTarget : public PBXObject {
public:
    using PBXObject::PBXObject;
    std::optional<QString> name() const;
    QList<PBXBuildPhase> buildPhases() const;
    /// The first Resources build phase, or an invalid handle.
    PBXResourcesBuildPhase resourcesBuildPhase() const;
    /// An invalid handle when the target has none.
    XCConfigurationList buildConfigurationList() const;
    static bool matches(const QString &isa);
};

class PBXProject : public PBXObject {
public:
    using PBXObject::PBXObject;
    QStringList knownRegions() const;
    /// The region the project is developed in ("en"), when it names one.
    std::optional<QString> developmentRegion() const;
    void setKnownRegions(const QStringList &regions);
    PBXGroup mainGroup() const;
    QList<PBXNativeTarget> targets() const;
    XCConfigurationList buildConfigurationList() const;
    static bool matches(const QString &isa);
};

/// Xcode's file type for a file name's extension ("text.plist.strings" for .strings,
/// "text.json.xcstrings", "file.storyboard", ...); "file" for one it does not know.
QString fileTypeForExtension(const QString &fileName);

/// A loaded project file and the edits made to it since.
class XcodeProject {
public:
    /// Reads `xcodeprojPath`/project.pbxproj.
    static ProjectResult<XcodeProject> open(const QString &xcodeprojPath);
    /// Reads a project from the bytes of its project.pbxproj; `xcodeprojPath` is the bundle's
    /// path (for the source root and for `write()`), which need not exist.
    static ProjectResult<XcodeProject> fromData(const QByteArray &data, const QString &xcodeprojPath = {});

    XcodeProject(XcodeProject &&) noexcept;
    XcodeProject &operator=(XcodeProject &&) noexcept;
    ~XcodeProject();

    /// The .xcodeproj bundle's path as given.
    QString path() const;
    /// The folder that holds the .xcodeproj (Xcode's SOURCE_ROOT).
    QString sourceRoot() const;

    /// The "rootObject" of the file.
    PBXProject rootObject() const;
    /// The object with `id`, or an invalid handle.
    PBXObject object(const QString &id) const;
    /// Every object in file order; added objects at the end.
    QList<PBXObject> objects() const;
    /// Every object of a kind, in file order.
    template <typename T>
    QList<T> objects() const
    {
        QList<T> result;
        // Only the objects of the kind become handles.
        for (const PBXObject &object : objects(&T::matches))
            static_cast<PBXObject &>(result.emplace_back()) = object;
        return result;
    }
    QList<PBXVariantGroup> variantGroups() const { return objects<PBXVariantGroup>(); }
    QList<PBXFileReference> fileReferences() const { return objects<PBXFileReference>(); }
    QList<PBXNativeTarget> nativeTargets() const { return objects<PBXNativeTarget>(); }
    QList<PBXProject> projects() const { return objects<PBXProject>(); }
    QList<PBXFileSystemSynchronizedRootGroup> synchronizedRootGroups() const
    {
        return objects<PBXFileSystemSynchronizedRootGroup>();
    }

    /// Groups that hold themselves, as a hand-edited file may list a group inside itself (or
    /// inside a group it holds, or list the main group). Each cycle is broken where a group of
    /// it is also held by a group the main group holds; else it is cut off from the project.
    struct GroupCycle {
        /// The groups' names (else paths), from the one that holds itself down through the
        /// groups it holds to it again: {"Assets", "Assets"}, {"App", "Assets", "App"}. The main
        /// group without either is named as the project.
        QStringList names;
        /// Cut off from the main group: what it holds lies in no group the project reaches.
        bool detached = false;
    };
    QList<GroupCycle> groupCycles() const;
    /// The index in groupCycles() of the cycle cut off from the project that holds `element`
    /// (at any depth), or -1.
    qsizetype detachedCycleOf(const PBXObject &element) const;

    /// The absolute path of an element, composed through its parents by source tree:
    /// "<group>" relative to the parent's full path (the main group's is the source root),
    /// "SOURCE_ROOT" relative to `sourceRoot` (empty: the project's), "<absolute>" as written,
    /// any other tree the path as written. ".." and "." are resolved.
    ProjectResult<QString> fullPath(const PBXFileElement &element, const QString &sourceRoot = {}) const;

    /// A child of `group` referring to `absolutePath`: an existing file reference child with
    /// that full path when there is one, else a new PBXFileReference (new unique id, path
    /// relative to the group's full path for "<group>", to the source root for "SOURCE_ROOT",
    /// absolute otherwise; file type from the extension) appended to the group's children.
    /// The file need not exist.
    ProjectResult<PBXFileReference> addFileReference(const PBXGroup &group, const QString &absolutePath,
                                                     const QString &sourceTree = QStringLiteral("<group>"),
                                                     const QString &sourceRoot = {});
    /// Removes an object from the table, its id from every list that names it (children,
    /// build phase files, ...), and the build files that build it.
    void deleteObject(const PBXObject &object);
    /// A new id: 24 upper-case hexadecimal digits that no object has.
    QString makeObjectId() const;

    /// True when something was changed since loading.
    bool hasChanges() const;
    /// The file's bytes with the changes spliced in; the bytes as read when nothing changed.
    QByteArray data() const;
    /// Writes `data()` atomically to `xcodeprojPath`/project.pbxproj (empty: `path()`), through
    /// a symbolic link when there is one; when `allowedRoots` is not empty the target must lie
    /// inside one of them.
    ProjectResult<void> write(const QString &xcodeprojPath = {}, const QStringList &allowedRoots = {}) const;

private:
    XcodeProject();
    /// Every object whose isa `matches`, in file order.
    QList<PBXObject> objects(bool (*matches)(const QString &isa)) const;
    std::unique_ptr<detail::ProjectData> d;
};

} // namespace varnolt::xcodeproj
