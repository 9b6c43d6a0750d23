// A file that is on disk although this session never read it (a language added where a file
// already was, a file another program made after the group was read) is never written over by a
// save, whatever its format: the save says why and every byte stays.

#include "core/filenotreaderror.h"
#include "core/localfileio.h"
#include "core/localizeproject.h"
#include "formats/fileiofactory.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

struct UnreadCase {
    const char *name;
    LocalizeProjectType project;
    FileType type;
    QString relative;
    QByteArray bytes;
};

const UnreadCase kCases[] = {
    {"strings", LocalizeProjectType::ios, FileType::strings, u"App/fr.lproj/Localizable.strings"_s,
     "/* Kept */\n\"a\" = \"A\";\n\"b\" = \"B\";\n"},
    {"android", LocalizeProjectType::xml, FileType::xml, u"res/values-fr/strings.xml"_s,
     "<resources>\n    <!-- Kept -->\n    <string name=\"a\">A</string>\n    <string name=\"b\">B</string>\n</resources>\n"},
    {"json", LocalizeProjectType::json, FileType::json, u"locales/fr/common.json"_s,
     "{\n  \"a\": \"A\",\n  \"b\": \"B\"\n}\n"},
};

TEST(UnreadFile, NoFormatWritesOverAFileItNeverRead)
{
    for (const UnreadCase &c : kCases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString root = home.filePath(u"project"_s);
        const QString path = root + u'/' + c.relative;
        ASSERT_TRUE(writeFileBytes(path, c.bytes));
        const File file(u"F1"_s, c.type, Language::french(), path,
                        c.project == LocalizeProjectType::ios ? root + u"/App.xcodeproj"_s : path, {});
        const auto writer = FormatsFileIOFactory().makeFileWriter(c.project);
        ASSERT_TRUE(writer);
        // What a session that never read the file holds of it: the one row edited, no more.
        FileLineValueHolder line;
        line.key = u"a"_s;
        line.value = u"Edited"_s;
        // Nothing read at all, and a read that found no file there.
        auto absent = std::make_shared<LocalFileDocument>();
        absent->path = path;
        absent->type = c.type;
        for (const LocalFileDocumentPtr &document : {LocalFileDocumentPtr(), LocalFileDocumentPtr(absent)}) {
            auto written = writer->writeLines(FileLines({line}), file, {}, document, {}, nullptr);
            ASSERT_FALSE(written.has_value()) << "written over a file never read";
            const auto *refused = errorAs<FileNotReadError>(written.error());
            ASSERT_TRUE(refused) << written.error()->debugDescription().toStdString();
            EXPECT_EQ(refused->path(), path);
            EXPECT_EQ(readFileBytes(path), c.bytes);
        }
    }
}

} // namespace
