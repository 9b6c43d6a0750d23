// Every row of the property lists, interface files and binary .strings files of the Xcode
// fixture projects, edited or removed, with a second row changed beside it or not, and taken
// back one after the other as the editor saves them: the files and the project file are their
// bytes as read. Rows naming a build setting are edited too (their edits go into the project).

#include "core/localizeproject.h"
#include "core/projectfiledocument.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

// How a row is changed before it is taken back.
enum class Change { edited, removed };

struct Steps {
    qsizetype row;
    Change change;
    qsizetype other; // -1: none
    Change otherChange;
};

// The rows as read with `steps` applied to the rows it names (`first`: the row, `second`: the
// other); a row put back goes last, as the editor appends the row its undo brings back.
QList<FileLineValueHolder> rowsOf(const QList<FileLineValueHolder> &read, const Steps &steps, bool first, bool second,
                                  const QString &putBack = {})
{
    QList<FileLineValueHolder> out;
    std::optional<FileLineValueHolder> last;
    for (qsizetype k = 0; k < read.size(); ++k) {
        FileLineValueHolder line = read[k];
        const bool isRow = k == steps.row && first, isOther = k == steps.other && second;
        if (isRow || isOther) {
            if ((isRow ? steps.change : steps.otherChange) == Change::removed)
                continue;
            line.value = u"Edited "_s + QString::number(k);
        }
        if (line.key == putBack)
            last = line;
        else
            out.append(line);
    }
    if (last)
        out.append(*last);
    return out;
}

// The rows as keys and values, in one order: a row put back may come back elsewhere.
std::vector<std::pair<std::string, std::string>> keysAndValues(const QList<FileLineValueHolder> &rows)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const FileLineValueHolder &row : rows)
        out.emplace_back(row.key.toStdString(), row.value.toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

// Rows naming a build setting whose edit is in the project (the file reads as read for them) are
// given their value as read in `rows`; says whether there was one.
bool settingsAsRead(QList<FileLineValueHolder> &rows, const QList<FileLineValueHolder> &read,
                    const QList<FileLineValueHolder> &now)
{
    bool any = false;
    for (FileLineValueHolder &row : rows) {
        const auto was = std::find_if(read.cbegin(), read.cend(), [&](const auto &line) { return line.key == row.key; });
        if (was == read.cend() || !was->variableName || was->value == row.value)
            continue;
        const bool asRead = std::any_of(now.cbegin(), now.cend(), [&](const auto &line) {
            return line.key == row.key && line.value == was->value;
        });
        if (asRead) {
            row.value = was->value;
            any = true;
        }
    }
    return any;
}

void walk(const QString &fixture, const QString &projectName)
{
    test::TempHome home;
    const QString root = test::copyFixture(fixture, home.path());
    const QString project = root + u'/' + projectName;
    const QString pbxproj = project + u"/project.pbxproj"_s;
    auto groups = XcodeFileReader().fileGroups(
        LocalizeProject(u"ID"_s, u"X"_s, LocalizeProjectType::ios, project, root, {}, std::nullopt));
    ASSERT_TRUE(groups.has_value());
    auto lane = std::make_shared<ProjectFileDocument>(pbxproj);
    const QByteArray projectAsRead = test::readFileBytes(pbxproj);
    for (const auto &group : *groups) {
        for (const auto &file : group->files) {
            const QByteArray asRead = test::readFileBytes(file->path);
            const bool ours = file->type == FileType::plist || file->type == FileType::storyboard
                              || file->type == FileType::xib
                              || (file->type == FileType::strings && asRead.startsWith("bplist"));
            if (!ours)
                continue;
            const LocalFileRead read = XcodeFileReader().read(*file, nullptr);
            const qsizetype n = read.lines.size();
            for (qsizetype row = 0; row < n; ++row) {
                for (const qsizetype other : {qsizetype(-1), (row + 1) % n, (row + n - 1) % n}) {
                    if (other == row)
                        continue;
                    for (const Change change : {Change::edited, Change::removed}) {
                        for (const Change otherChange : {Change::edited, Change::removed}) {
                            if (other < 0 && otherChange == Change::removed)
                                continue;
                            const Steps steps{row, change, other, otherChange};
                            SCOPED_TRACE(file->path.toStdString() + ": row " + read.lines[row].key.toStdString()
                                         + (change == Change::removed ? " removed" : " edited") + ", other "
                                         + (other < 0 ? std::string("none")
                                                      : read.lines[other].key.toStdString()
                                                            + (otherChange == Change::removed ? " removed" : " edited")));
                            LocalFileDocumentPtr document = read.document;
                            auto write = [&](const QList<FileLineValueHolder> &rows) {
                                auto written = XcodeFileWriter().write(rows, *file, {}, document, {}, lane);
                                ASSERT_TRUE(written.has_value()) << written.error()->message().toStdString();
                                document = *written;
                            };
                            // Each step reached the file before the next takes it back. An
                            // interface file keeps a removed row's text: it belongs to its object.
                            const bool interface = file->type == FileType::storyboard || file->type == FileType::xib;
                            const Steps shown = interface ? Steps{row, Change::edited, other, Change::edited} : steps;
                            auto expectReads = [&](bool first, bool second, const char *stage) {
                                const bool rowShown = first && (steps.change == Change::edited || !interface);
                                const bool otherShown = second && (steps.otherChange == Change::edited || !interface);
                                const auto now = XcodeFileReader().read(*file, nullptr).lines;
                                auto expected = rowsOf(read.lines, shown, rowShown, otherShown);
                                // An edit of a build setting's row may be in the project instead.
                                if (settingsAsRead(expected, read.lines, now)) {
                                    EXPECT_NE(test::readFileBytes(pbxproj), projectAsRead) << stage << ": no edit reached the project";
                                }
                                EXPECT_EQ(keysAndValues(now), keysAndValues(expected)) << stage;
                            };
                            const QString key = read.lines[row].key;
                            const QString otherKey = other < 0 ? QString() : read.lines[other].key;
                            write(rowsOf(read.lines, steps, true, true));
                            expectReads(true, true, "both changes written");
                            write(rowsOf(read.lines, steps, false, true, key));
                            expectReads(false, true, "the first taken back");
                            write(rowsOf(read.lines, steps, false, false, otherKey));
                            EXPECT_EQ(test::readFileBytes(file->path).toStdString(), asRead.toStdString());
                            EXPECT_EQ(test::readFileBytes(pbxproj).toStdString(), projectAsRead.toStdString());
                            if (::testing::Test::HasFailure())
                                return;
                        }
                    }
                }
            }
        }
    }
}

} // namespace

TEST(XcodeTakeBack, EveryRowTakenBackGivesTheFilesAsRead)
{
    for (const auto &[fixture, project] : {std::pair{u"xcode/AsRead"_s, u"AsRead.xcodeproj"_s},
                                           std::pair{u"xcode/Settings"_s, u"Settings.xcodeproj"_s},
                                           std::pair{u"xcode/Tiny"_s, u"Tiny.xcodeproj"_s},
                                           std::pair{u"xcode/Named"_s, u"Named.xcodeproj"_s}}) {
        SCOPED_TRACE(fixture.toStdString());
        walk(fixture, project);
        if (HasFailure())
            return;
    }
}
