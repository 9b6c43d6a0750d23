/*
 * Checks how a project record holds its file groups, builds values lazily, compares and passes
 * through JSON. The fixture gives each test its own factory and services; the factory's readers
 * answer from one shared script and count their calls, so a test sets the script first and reads
 * the counts afterwards. Bundle values come from a reader that the test hands to the project, not
 * from one the project makes. The JSON tests start from one valid object and change a single part
 * at a time. The last tests cover folder records and stored dates.
 */
#include "core/localizeproject.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>

#include <atomic>
#include <barrier>
#include <thread>

using namespace varnolt;

namespace {

// What the readers answer and how often they were asked. The counters are atomic because readers
// may be called from several threads; the sets and lists are plain, so they must be filled before
// any thread starts.
struct ReaderScript {
    std::atomic<int> scans = 0;
    bool fail = false;
    QList<FileGroupPtr> groups;
    QSet<QString> bundleIds;
    QSet<QString> displayNames;
    std::atomic<int> bundleCalls = 0;
};

class FakeReader : public LocalFileReader {
public:
    // Keeps a reference to the script, not a copy: answers changed later are seen by existing
    // readers, and the script must outlive them.
    explicit FakeReader(ReaderScript &script) : m_script(script) {}
    Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &) override
    {
        // Counted before the outcome is chosen, so a scan that ends in an error counts as well.
        ++m_script.scans;
        if (m_script.fail)
            return std::unexpected(makeError<SystemError>(QStringLiteral("cannot read project")));
        return m_script.groups;
    }
    LocalFileRead read(const File &, const LocalFileDocumentPtr &) override { return {}; }

protected:
    ReaderScript &m_script;
};

// The one reader that also offers bundle values. Callers find that second interface with a dynamic
// cast, which gives null for the plain FakeReader.
class FakeXcodeReader final : public FakeReader, public BundleValueReader {
public:
    using FakeReader::FakeReader;
    // Ids and display names go through the same counter, so a test that counts calls must ask for
    // only one of the two.
    QSet<QString> bundleValues(bool displayName, const QString &projectPath) override
    {
        ++m_script.bundleCalls;
        // A plain QString written without a lock, so this holds only while no two calls overlap;
        // the threaded test relies on the project asking once per round.
        lastPath = projectPath;
        return displayName ? m_script.displayNames : m_script.bundleIds;
    }
    QString lastPath;
};

// Answers each request with success and touches nothing: a written document comes back as it was
// given, and adding or removing a language reports no files.
class FakeWriter final : public LocalFileWriter {
public:
    Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &, const File &, const Extras &,
                                       const LocalFileDocumentPtr &document, const QList<FileValueSetPtr> &) override
    {
        return document;
    }
    Result<QList<FilePtr>> addLanguage(Language, const QList<FileGroupPtr> &, const QString &,
                                       const ProjectFileDocumentPtr &) override
    {
        return QList<FilePtr>();
    }
    Result<QList<FilePtr>> removeLanguage(Language, const QList<FileGroupPtr> &, const QString &,
                                          const ProjectFileDocumentPtr &) override
    {
        return QList<FilePtr>();
    }
};

// Owns the script that its readers refer to, so the factory must live longer than any reader it
// made. As a member of the fixture it outlives the readers that tests keep in local variables.
class FakeFactory final : public FileIOFactory {
public:
    std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) override
    {
        ++readersMade;
        // Only iOS projects get the reader with bundle values. For the other kinds the cast to
        // BundleValueReader fails, which the bundle test uses.
        if (type == LocalizeProjectType::ios)
            return std::make_shared<FakeXcodeReader>(script);
        return std::make_shared<FakeReader>(script);
    }
    std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType) override
    {
        ++writersMade;
        return std::make_shared<FakeWriter>();
    }
    ReaderScript script;
    std::atomic<int> readersMade = 0;
    std::atomic<int> writersMade = 0;
};

// GoogleTest builds a new fixture for each test, so counts and scripted answers never carry over
// from one test to the next.
class ProjectTest : public ::testing::Test {
protected:
    // Every call makes a separate project with the same id and name, so nothing built lazily in
    // one is present in the next. Pass std::nullopt for a project without a path; leaving the
    // argument out gives the Xcode path.
    static LocalizeProjectPtr project(LocalizeProjectType type = LocalizeProjectType::ios,
                                      std::optional<QString> path = QStringLiteral("/w/App.xcodeproj"))
    {
        return std::make_shared<LocalizeProject>(QStringLiteral("P1"), QStringLiteral("App"), type, path,
                                                 QStringLiteral("/w"), QList<LocalizePath>{}, std::nullopt);
    }

    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
    std::shared_ptr<RecordingUiKitServices> services = std::make_shared<RecordingUiKitServices>();
};

// The valid starting point for the decoding tests, with every optional member present. Tests
// change their own copy, and the round trip compares against it, so a member added here must also
// be written by the encoding.
QJsonObject validProjectJson()
{
    QJsonObject folder;
    folder.insert(QStringLiteral("id"), QStringLiteral("F1"));
    folder.insert(QStringLiteral("path"), QStringLiteral("/w/res"));
    folder.insert(QStringLiteral("projectId"), QStringLiteral("P1"));
    // The milliseconds start with a zero on purpose: 010 must be read as 10 and written back with
    // three digits.
    folder.insert(QStringLiteral("createdAt"), QStringLiteral("2024-03-05 07:08:09.010"));
    QJsonObject json;
    json.insert(QStringLiteral("id"), QStringLiteral("P1"));
    json.insert(QStringLiteral("name"), QStringLiteral("App"));
    json.insert(QStringLiteral("type"), QStringLiteral("xml"));
    json.insert(QStringLiteral("path"), QStringLiteral("/w/App.xcodeproj"));
    json.insert(QStringLiteral("rootPath"), QStringLiteral("/w"));
    json.insert(QStringLiteral("language"), QStringLiteral("de"));
    json.insert(QStringLiteral("createdAt"), QStringLiteral("2024-03-05 07:08:09.123"));
    json.insert(QStringLiteral("paths"), QJsonArray{folder});
    return json;
}

} // namespace

TEST(LocalizeProjectType, RawValuesAndIcons)
{
    // Raw values match exactly, including case. "android" is no raw value although the icon of the
    // xml kind carries that word in its name.
    EXPECT_EQ(localizeProjectTypeFromRawValue(QStringLiteral("json")), LocalizeProjectType::json);
    EXPECT_EQ(localizeProjectTypeFromRawValue(QStringLiteral("JSON")), std::nullopt);
    EXPECT_EQ(localizeProjectTypeFromRawValue(QStringLiteral("android")), std::nullopt);
    EXPECT_EQ(allLocalizeProjectTypes(),
              (QList<LocalizeProjectType>{LocalizeProjectType::ios, LocalizeProjectType::xml, LocalizeProjectType::json}));
    EXPECT_EQ(iconAssetName(LocalizeProjectType::xml), QStringLiteral("icon-android"));
}

TEST_F(ProjectTest, IconIsLoadedOnEveryReadAsTemplate)
{
    // Two reads must lead to two requests, so the icon is not cached between calls. The second
    // result is dropped, as only its request matters.
    const ImageAsset first = icon(LocalizeProjectType::ios, *services);
    icon(LocalizeProjectType::ios, *services);
    EXPECT_EQ(first.name, QStringLiteral("icon-ios"));
    EXPECT_TRUE(first.isTemplate);
    EXPECT_EQ(services->requestedAssets(), (QStringList{QStringLiteral("icon-ios"), QStringLiteral("icon-ios")}));
}

TEST_F(ProjectTest, MissingAssetStopsTheProgram)
{
    // In this style the test program is started again for the statement that should die, instead
    // of only forking. That holds up better when the process has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    services->setMissingAssets({QStringLiteral("icon-json")});
    // The statement runs in a child process, so the test itself survives. The text is matched
    // against what the child wrote to its error output.
    EXPECT_DEATH(icon(LocalizeProjectType::json, *services), "Unable to load image asset named icon-json");
}

// The project scans nothing itself: it keeps the groups the editor's reader found.
TEST_F(ProjectTest, FileGroupsAreTheOnesGiven)
{
    // The script already has a group before the project exists, so an empty list from the project
    // together with zero scans shows that it did not fetch the group by itself.
    factory->script.groups = {std::make_shared<FileGroup>(QStringLiteral("Localizable"), QString(), QList<FilePtr>{})};
    const LocalizeProjectPtr p = project();
    // Nothing given yet: the list is empty and also not marked as found. These are two separate
    // states, told apart by hasFileGroups.
    EXPECT_FALSE(p->hasFileGroups());
    EXPECT_TRUE(p->fileGroups().isEmpty());
    EXPECT_EQ(factory->script.scans, 0);
    p->setFileGroups(factory->script.groups);
    EXPECT_TRUE(p->hasFileGroups());
    EXPECT_EQ(p->fileGroups(), factory->script.groups);
    EXPECT_TRUE(services->shownErrors().isEmpty());
    // A failed scan leaves an empty list that still counts as found.
    const LocalizeProjectPtr failed = project();
    // The list is empty before and after this call, so only the flag can show that a scan took
    // place. Judging by the list alone would treat the project as not yet scanned.
    failed->setFileGroups({});
    EXPECT_TRUE(failed->hasFileGroups());
}

TEST_F(ProjectTest, LazyMembersAreBuiltOnceUnderTwoThreads)
{
    constexpr int projects = 300;
    // One reader serves all rounds, which makes the call count at the end a total over all
    // projects.
    const auto reader = std::dynamic_pointer_cast<FakeXcodeReader>(factory->makeFileReader(LocalizeProjectType::ios));
    for (int i = 0; i < projects; ++i) {
        // A new project in each round, because a lazy value can be raced for only once; 300 rounds
        // give the threads many chances to collide.
        const LocalizeProjectPtr p = project();
        // Lets both threads go only when both have arrived. Without it the first could finish
        // before the second has started and no race would take place.
        std::barrier start(2);
        // Each thread writes only its own slot, so the array needs no lock, and it is read after
        // both joins.
        ProjectFileDocumentPtr files[2];
        const auto race = [&](int slot) {
            start.arrive_and_wait();
            // The result is not needed here; what counts is how often the reader was asked.
            p->bundleIds(reader.get());
            files[slot] = p->projectFile();
        };
        std::thread a(race, 0);
        std::thread b(race, 1);
        a.join();
        b.join();
        // Compares pointers: both threads must receive the same document, not two that were built
        // side by side.
        ASSERT_EQ(files[0], files[1]);
        ASSERT_NE(files[0], nullptr);
    }
    // One call per project makes 300. If both threads had built the set in even one round, the
    // count would be higher.
    EXPECT_EQ(factory->script.bundleCalls, projects);
}

TEST_F(ProjectTest, BundleSets)
{
    factory->script.bundleIds = {QStringLiteral("com.example.app")};
    factory->script.displayNames = {QStringLiteral("Example")};
    // The project's own name is the fallback for display names, while bundle ids have no fallback
    // and stay empty.
    const QSet<QString> nameOnly = {QStringLiteral("App")};
    const auto reader = std::dynamic_pointer_cast<FakeXcodeReader>(factory->makeFileReader(LocalizeProjectType::ios));

    // The trailing slash makes the stored path differ from the resolved one, so the path the
    // reader received shows which of the two was passed.
    const LocalizeProjectPtr ios = project(LocalizeProjectType::ios, QStringLiteral("/w/App.xcodeproj/"));
    EXPECT_EQ(ios->bundleIds(reader.get()), factory->script.bundleIds);
    EXPECT_EQ(ios->bundleDisplayNames(reader.get()), factory->script.displayNames);
    // The stored path goes to the reader, not its resolved form.
    EXPECT_EQ(reader->lastPath, QStringLiteral("/w/App.xcodeproj/"));

    // Three ways to have no bundle values: two kinds whose reader does not offer them, and an iOS
    // project whose reader does but which has no path.
    for (const LocalizeProjectPtr &p : {project(LocalizeProjectType::xml), project(LocalizeProjectType::json),
                                        project(LocalizeProjectType::ios, std::nullopt)}) {
        // Each kind's own reader: only the Xcode one reads bundle values.
        const auto own = factory->makeFileReader(p->type);
        // Null for xml and json. The raw pointer stays valid because the shared pointer above
        // keeps the reader alive through the checks.
        auto *bundles = dynamic_cast<BundleValueReader *>(own.get());
        EXPECT_TRUE(p->bundleIds(bundles).isEmpty());
        EXPECT_EQ(p->bundleDisplayNames(bundles), nameOnly);
    }

    // An empty answer from the reader is treated like none, so the name is used again. New
    // projects are needed here, since the earlier one may hold on to its first result.
    factory->script.displayNames.clear();
    EXPECT_EQ(project()->bundleDisplayNames(reader.get()), nameOnly);
    EXPECT_EQ(project()->bundleDisplayNames(nullptr), nameOnly);
}

TEST(LocalizeProject, ResolvedPaths)
{
    // Trailing slashes are removed, also two in a row, but the root "/" must stay or the path
    // would become empty. An absent path stays absent and does not turn into an empty text.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("/w/App.xcodeproj"), QStringLiteral("/w/App.xcodeproj")},
        {QStringLiteral("/w/App.xcodeproj/"), QStringLiteral("/w/App.xcodeproj")},
        {QStringLiteral("/w//"), QStringLiteral("/w")},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto &[input, expected] : cases) {
        // The same input serves as path and root path, so one project checks both resolving
        // methods.
        LocalizeProject p(QStringLiteral("P"), QStringLiteral("n"), LocalizeProjectType::ios, input, input, {},
                          std::nullopt);
        EXPECT_EQ(p.resolvedPath(), expected);
        EXPECT_EQ(p.resolvedRootPath(), expected);
    }
}

TEST(LocalizeProject, Equality)
{
    const QDateTime early = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    const LocalizePath folder(QStringLiteral("F1"), QStringLiteral("/w/res"), QStringLiteral("P"), early);
    // Same id, path and project with only the date moved by a day, to show that a folder's
    // creation date does not make the project differ.
    LocalizePath sameFolderLater = folder;
    sameFolderLater.createdAt = early.addDays(1);
    const LocalizePath otherFolder(QStringLiteral("F2"), QStringLiteral("/w/res"), QStringLiteral("P"), early);

    // Each call builds a separate project with the same content; the folders are moved in because
    // the list arrives by value.
    const auto make = [](QList<LocalizePath> paths) {
        return std::make_shared<LocalizeProject>(QStringLiteral("P"), QStringLiteral("App"), LocalizeProjectType::xml,
                                                 QStringLiteral("/w/p"), QStringLiteral("/w"), std::move(paths),
                                                 Language::german());
    };
    const LocalizeProjectPtr base = make({folder, otherFolder});

    struct Case {
        const char *what;
        std::function<void(LocalizeProject &)> change;
        bool equal;
    };
    // Root path, language and creation dates do not count for equality. Id, name, type, path and
    // the folders do, and the folders are compared in order, so swapping two of them already makes
    // a difference.
    const Case cases[] = {
        {"rootPath", [](LocalizeProject &p) { p.rootPath = std::nullopt; }, true},
        {"language", [](LocalizeProject &p) { p.language = Language::french(); }, true},
        {"createdAt", [](LocalizeProject &p) { p.createdAt = p.createdAt.addYears(-1); }, true},
        {"folder createdAt", [&](LocalizeProject &p) { p.paths[0] = sameFolderLater; }, true},
        {"id", [](LocalizeProject &p) { p.id = QStringLiteral("Q"); }, false},
        {"name", [](LocalizeProject &p) { p.name = QStringLiteral("Other"); }, false},
        {"type", [](LocalizeProject &p) { p.type = LocalizeProjectType::json; }, false},
        {"absent path", [](LocalizeProject &p) { p.path = std::nullopt; }, false},
        {"empty path", [](LocalizeProject &p) { p.path = QString(); }, false},
        {"folder order", [&](LocalizeProject &p) { p.paths = {otherFolder, folder}; }, false},
        {"folder count", [&](LocalizeProject &p) { p.paths = {folder}; }, false},
    };
    for (const Case &c : cases) {
        // Starts anew for every case, so that one change cannot hide or cause the result of the
        // next.
        const LocalizeProjectPtr changed = make({folder, otherFolder});
        c.change(*changed);
        EXPECT_EQ(*base == *changed, c.equal) << c.what;
    }

    // The cases above compare an absent and an empty path only with "/w/p". This pair compares the
    // two with each other, and they must differ as well.
    LocalizeProject withoutPath(QStringLiteral("P"), QStringLiteral("App"), LocalizeProjectType::xml, std::nullopt,
                                std::nullopt, {}, std::nullopt);
    LocalizeProject withEmptyPath(QStringLiteral("P"), QStringLiteral("App"), LocalizeProjectType::xml, QString(),
                                  std::nullopt, {}, std::nullopt);
    EXPECT_FALSE(withoutPath == withEmptyPath);
}

TEST(LocalizeProject, Encoding)
{
    // Has one folder although the encoding is expected to leave it out: the key list below names
    // neither the folders nor the absent optional members.
    LocalizeProject bare(QStringLiteral("P"), QStringLiteral("App"), LocalizeProjectType::json, std::nullopt,
                         std::nullopt, {LocalizePath(QStringLiteral("/w/en"), QStringLiteral("P"))}, std::nullopt);
    // A fixed date in UTC with 6 milliseconds, so the text must be padded to .006 and does not
    // depend on the zone of the machine.
    bare.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc());
    const QJsonObject json = bare.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical order. An absent path, root path
    // or language leaves out the key instead of writing null.
    EXPECT_EQ(json.keys(), (QStringList{QStringLiteral("createdAt"), QStringLiteral("id"), QStringLiteral("name"),
                                        QStringLiteral("type")}));
    EXPECT_EQ(json.value(QStringLiteral("type")).toString(), QStringLiteral("json"));
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-01-02 03:04:05.006"));

    LocalizeProject full(QStringLiteral("P"), QStringLiteral("App"), LocalizeProjectType::xml, QStringLiteral("/w/p"),
                         QStringLiteral("/w"), {}, Language::chineseSimplified());
    const QJsonObject fullJson = full.toJson();
    EXPECT_EQ(fullJson.value(QStringLiteral("language")).toString(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(fullJson.value(QStringLiteral("path")).toString(), QStringLiteral("/w/p"));
    EXPECT_EQ(fullJson.value(QStringLiteral("rootPath")).toString(), QStringLiteral("/w"));
    EXPECT_FALSE(fullJson.contains(QStringLiteral("paths")));

    // A date in another zone is stored as UTC.
    EXPECT_EQ(recordDateText(QDateTime(QDate(2024, 1, 2), QTime(5, 0), QTimeZone(2 * 3600))),
              QStringLiteral("2024-01-02 03:00:00.000"));
}

TEST(LocalizeProject, DecodingRoundTrip)
{
    const Result<LocalizeProjectPtr> decoded = LocalizeProject::fromJson(validProjectJson());
    // Stops here on failure, since the lines below dereference the result; the decoder's message
    // is printed to show the reason.
    ASSERT_TRUE(decoded.has_value()) << decoded.error()->message().toStdString();
    // The first star opens the result, the second the shared pointer in it. The reference is valid
    // while the result lives.
    const LocalizeProject &p = **decoded;
    EXPECT_EQ(p.id, QStringLiteral("P1"));
    EXPECT_EQ(p.type, LocalizeProjectType::xml);
    EXPECT_EQ(p.language, Language::german());
    EXPECT_EQ(p.createdAt, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123), QTimeZone::utc()));
    ASSERT_EQ(p.paths.size(), 1);
    EXPECT_EQ(p.paths[0].projectId, QStringLiteral("P1"));
    EXPECT_EQ(p.paths[0].createdAt, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10), QTimeZone::utc()));

    QJsonObject again = p.toJson();
    // A project's own JSON has no folders, so they are added from the folder's encoding before the
    // comparison with the input. Whoever stores a project must store its folders separately in the
    // same way.
    again.insert(QStringLiteral("paths"), QJsonArray{p.paths[0].toJson()});
    EXPECT_EQ(again, validProjectJson());

    // Optional members may be absent or null; every language reads back as itself.
    QJsonObject minimal = validProjectJson();
    // Path is removed and root path set to null: both forms must read as absent. The folder list
    // may be empty but has to be there, as the failure cases show.
    minimal.remove(QStringLiteral("path"));
    minimal.insert(QStringLiteral("rootPath"), QJsonValue::Null);
    minimal.remove(QStringLiteral("language"));
    minimal.insert(QStringLiteral("paths"), QJsonArray());
    const Result<LocalizeProjectPtr> bare = LocalizeProject::fromJson(minimal);
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE((*bare)->path || (*bare)->rootPath || (*bare)->language);
    EXPECT_TRUE((*bare)->paths.isEmpty());

    // Runs over all languages, so a newly added one whose code does not read back fails here
    // without a change to the test.
    for (const Language language : Language::allCases()) {
        QJsonObject json = validProjectJson();
        json.insert(QStringLiteral("language"), language.code());
        const Result<LocalizeProjectPtr> result = LocalizeProject::fromJson(json);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ((*result)->language, language);
    }
}

TEST(LocalizeProject, DecodingFailures)
{
    struct Case {
        const char *what;
        std::function<void(QJsonObject &)> change;
    };
    // Turns a change to a folder into a change to the whole project. Values taken from a
    // QJsonObject are copies, so the folder is taken out, changed and put back in a new list.
    const auto withFolder = [](const std::function<void(QJsonObject &)> &change) {
        // Captures the change by value: the returned function runs long after the parameter it
        // came from is gone.
        return [change](QJsonObject &json) {
            // Taking the first element requires a list that is not empty, which validProjectJson
            // provides with its single folder.
            QJsonObject folder = json.value(QStringLiteral("paths")).toArray().first().toObject();
            change(folder);
            json.insert(QStringLiteral("paths"), QJsonArray{folder});
        };
    };
    // Each case breaks exactly one thing. Type and language are matched with case, so "XML" and
    // "EN" fail where "xml" and "en" would pass. A date in ISO form with T and Z is refused, as
    // only the stored form is read. A fault in a folder fails the whole project.
    const Case cases[] = {
        {"missing id", [](QJsonObject &j) { j.remove(QStringLiteral("id")); }},
        {"missing name", [](QJsonObject &j) { j.remove(QStringLiteral("name")); }},
        {"missing type", [](QJsonObject &j) { j.remove(QStringLiteral("type")); }},
        {"missing paths", [](QJsonObject &j) { j.remove(QStringLiteral("paths")); }},
        {"missing createdAt", [](QJsonObject &j) { j.remove(QStringLiteral("createdAt")); }},
        {"type in capitals", [](QJsonObject &j) { j.insert(QStringLiteral("type"), QStringLiteral("XML")); }},
        {"type capitalised", [](QJsonObject &j) { j.insert(QStringLiteral("type"), QStringLiteral("Ios")); }},
        {"type unknown", [](QJsonObject &j) { j.insert(QStringLiteral("type"), QStringLiteral("android")); }},
        {"type a number", [](QJsonObject &j) { j.insert(QStringLiteral("type"), 1); }},
        {"language unknown", [](QJsonObject &j) { j.insert(QStringLiteral("language"), QStringLiteral("xx")); }},
        {"language case", [](QJsonObject &j) { j.insert(QStringLiteral("language"), QStringLiteral("EN")); }},
        {"language a number", [](QJsonObject &j) { j.insert(QStringLiteral("language"), 3); }},
        {"createdAt not a date", [](QJsonObject &j) { j.insert(QStringLiteral("createdAt"), QStringLiteral("yesterday")); }},
        {"createdAt other form", [](QJsonObject &j) { j.insert(QStringLiteral("createdAt"), QStringLiteral("2024-03-05T07:08:09Z")); }},
        {"paths not a list", [](QJsonObject &j) { j.insert(QStringLiteral("paths"), QStringLiteral("/w")); }},
        {"folder without projectId", withFolder([](QJsonObject &f) { f.remove(QStringLiteral("projectId")); })},
        {"folder without createdAt", withFolder([](QJsonObject &f) { f.remove(QStringLiteral("createdAt")); })},
    };
    for (const Case &c : cases) {
        QJsonObject json = validProjectJson();
        c.change(json);
        const Result<LocalizeProjectPtr> result = LocalizeProject::fromJson(json);
        ASSERT_FALSE(result.has_value()) << c.what;
        // Not just any error: it must be a decoding error, as errorAs gives null for another kind.
        EXPECT_NE(errorAs<DecodingError>(result.error()), nullptr) << c.what;
        EXPECT_FALSE(result.error()->message().isEmpty());
    }
}

TEST(LocalizePath, EqualityAndCoding)
{
    const LocalizePath made(QStringLiteral("/w/res"), QStringLiteral("P"));
    // The constructor without an id makes one: 32 hexadecimal digits and 4 hyphens are 36
    // characters, so there are no braces around it.
    EXPECT_EQ(made.id.size(), 36);
    EXPECT_TRUE(made.createdAt.isValid());

    LocalizePath later = made;
    // The creation date is left out of the comparison, while the path changed below counts.
    later.createdAt = made.createdAt.addSecs(60);
    EXPECT_EQ(made, later);
    LocalizePath moved = made;
    moved.path = QStringLiteral("/w/other");
    EXPECT_FALSE(made == moved);

    EXPECT_EQ(LocalizePath::codingKeys(), (QStringList{QStringLiteral("id"), QStringLiteral("path"),
                                                       QStringLiteral("projectId"), QStringLiteral("createdAt")}));
    const Result<LocalizePath> decoded = LocalizePath::fromJson(made.toJson());
    ASSERT_TRUE(decoded.has_value());
    // Equality ignores the creation date, so a date lost in coding would pass this check; the next
    // one therefore compares it separately.
    EXPECT_EQ(*decoded, made);
    // Stored to the millisecond.
    EXPECT_EQ(decoded->createdAt.toMSecsSinceEpoch(), made.createdAt.toMSecsSinceEpoch());
}

TEST(RecordDate, StoredTimesInALocalDaylightSavingGapStillRead)
{
    // 02:30 on that day does not exist in Berlin; the stored text is UTC and must not care.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed TZ; setting the variable alone need not affect a
    // zone that was read before.
    tzset();
    const auto date = varnolt::recordDateFromText(QStringLiteral("2024-03-31 02:30:00.000"));
    // Put back before the first check, because a failing ASSERT leaves the test at once and later
    // tests would run in the Berlin zone.
    qputenv("TZ", oldTz);
    tzset();
    ASSERT_TRUE(date.has_value());
    // The date carries a time zone of its own instead of being local time. As local time, 02:30
    // would fall into the hour skipped when clocks go from 02:00 to 03:00.
    EXPECT_EQ(date->timeSpec(), Qt::TimeZone);
    // Must be 02:30 exactly, not shifted past the gap to 03:30, and writing it again must give the
    // text it was read from.
    EXPECT_EQ(date->toUTC().time(), QTime(2, 30));
    EXPECT_EQ(varnolt::recordDateText(*date), QStringLiteral("2024-03-31 02:30:00.000"));
}
