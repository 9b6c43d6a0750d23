// Project file: an unedited project gives back its bytes, and one changed field of one object
// reads back as the only change.

#include "fuzz/fuzzcheck.h"
#include "platform/xcodeproj/xcodeproj.h"

using namespace varnolt;
using namespace varnolt::xcodeproj;

// Input that does not parse, or a project without objects, ends the run early; otherwise the first
// object is edited and the written data parsed again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    auto project = XcodeProject::fromData(bytes, QStringLiteral("/nonexistent/Fuzz.xcodeproj"));
    if (!project)
        return 0;
    fuzz::check(!project->hasChanges() && project->data() == bytes, "an unedited project keeps its bytes");

    const QList<PBXObject> before = project->objects();
    if (before.isEmpty())
        return 0;
    // The edit goes through this copy yet must show in `project->data()`, so the check relies on
    // the object sharing its state with the project.
    PBXObject edited = before.front();
    // Taken before `setField`, since `before[0]` may show the new name afterwards.
    const PlistDictionary original = edited.fields();
    // Quotes, a backslash, `//` and a non-ASCII letter must survive the writer's quoting and the
    // parser.
    const PlistValue name(QStringLiteral("Edited \u00e9 \"x\" \\ //"));
    edited.setField(QStringLiteral("name"), name);

    auto reread = XcodeProject::fromData(project->data(), QStringLiteral("/nonexistent/Fuzz.xcodeproj"));
    fuzz::check(reread.has_value(), "an edited project parses", QString::fromUtf8(project->data().left(2000)));
    const QList<PBXObject> after = reread->objects();
    // Equal sizes also keep `after[i]` in range below, as a failed check aborts.
    fuzz::check(after.size() == before.size(), "an edit keeps every object");
    for (qsizetype i = 0; i < before.size(); ++i) {
        fuzz::check(after[i].id() == before[i].id(), "an edit keeps the objects' order");
        PlistDictionary expected = i == 0 ? original : before[i].fields();
        // Replaces a name the object already had, or adds one.
        if (i == 0)
            expected.insert(QStringLiteral("name"), name);
        fuzz::check(after[i].fields() == expected, "an edit changes one field of one object",
                    before[i].id());
    }
    return 0;
}
