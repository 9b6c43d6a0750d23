// Translates a language column of a real Android project through each engine (the chat model,
// Baidu, the cloud service), every one against its fake service on 127.0.0.1, and reads the
// column back from disk: each value is the fake's answer around its exact source, markup,
// placeholders and escapes included. The corpus test needs VARNOLT_CORPUS and is skipped
// without it; the small fixture's runs everywhere.

#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "platform/runtime/notificationcenter.h"
#include "support/corpus.h"
#include "support/eventloop.h"
#include "support/fakechatservice.h"
#include "support/fakewebtranslation.h"
#include "support/rsatestkey.h"
#include "support/tempdir.h"
#include "translation/baidutranslateengine.h"
#include "translation/chattranslateengine.h"
#include "translation/googletranslateengine.h"
#include "translation/translatebyscope.h"
#include "translation/translatemanager.h"
#include "translationtestsupport.h"
#include "webtestsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

const QString kRes = u"android/thunderbird__thunderbird-android/legacy/ui/legacy/src/main/res"_s;
const QString kAppId = u"20150630000000001"_s;
const QString kSecret = u"12345678901234567890"_s;
const QString kProject = u"corpus-1"_s;
// Thai: one of the few languages all three engines serve, and most of the column is empty.
const QString kTarget = u"th"_s;
// A source the test writes into the copy, with the escapes a value can hold: an escaped
// backslash (before a letter that could start an escape, too), a line break written as \n and
// escaped quotes.
const QString kEscaped = uR"(Saved to C:\\dir\\new.\nSay \"done\" or don\'t)"_s;

/// The project's "strings" group (the strings.xml files), loaded, in `vm`.
FileGroupPtr openStrings(LocalizeViewModel &vm, const QString &root)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    vm.appendProject(std::make_shared<LocalizeProject>(id, u"thunderbird"_s, LocalizeProjectType::xml, std::nullopt, root,
                                                       QList<LocalizePath>{LocalizePath(root + u"/res"_s, id)},
                                                       Language::english()));
    for (const FileGroupPtr &group : vm.fileGroups(vm.selectProj.value())) {
        if (group->name != u"strings")
            continue;
        vm.setSelectGroup(group);
        if (!runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); }, 60000))
            return nullptr;
        return group;
    }
    return nullptr;
}

QString cellValue(const FileValueSet &row, const QString &code)
{
    const FileLineValuePtr cell = valueFor(row.values, *Language::fromCode(code));
    return cell ? cell->value : QString();
}

class EnginesCorpusTest : public ::testing::TestWithParam<TranslateEngine> {
protected:
    void SetUp() override
    {
        m_root = m_home.filePath(u"thunderbird"_s);
        storeNow(m_keys, kAppId, Keys::baiduAppId);
        storeNow(m_keys, kSecret, Keys::baiduAppSecret);
        storeNow(m_keys, u"translator@corpus-1.iam.gserviceaccount.com"_s, Keys::googleEmail);
        storeNow(m_keys, u"0123456789abcdef0123456789abcdef01234567"_s, Keys::googlePrivateKeyId);
        storeNow(m_keys, m_key.privatePem(), Keys::googlePrivateKey);
        m_settings->setChatAPIKey(u"sk-test"_s);
        m_settings->setCloudCredentials(true);
        m_settings->setBaiduCredentials(true);
        m_settings->setTranslateEngine(rawValue(GetParam()));
        auto db = openAppDatabase(m_home.filePath(u"varnolt.sqlite"_s));
        ASSERT_TRUE(db.has_value());
        m_store = std::make_shared<DatabaseProjectStore>(*db);
    }

    std::unique_ptr<LocalizeViewModel> makeViewModel()
    {
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = m_store;
        deps.settings = std::make_shared<MemoryEditorSettings>(u"en"_s);
        deps.ui = m_ui;
        deps.fileIO = std::make_shared<FormatsFileIOFactory>();
        deps.saveDelayMs = 20;
        deps.makeTranslateManager = [this] {
            TranslateManager::Dependencies manager;
            manager.settings = m_settings;
            manager.notificationCenter = &m_center;
            manager.engines = [this](TranslateEngine kind) { return engine(kind); };
            return std::make_shared<TranslateManager>(std::move(manager));
        };
        return std::make_unique<LocalizeViewModel>(std::move(deps));
    }

    std::shared_ptr<TranslationEngine> engine(TranslateEngine kind)
    {
        auto addresses = [this] {
            TranslateServiceAddresses addresses;
            addresses.baidu = m_web.url();
            addresses.google = m_web.url();
            addresses.googleProjectId = kProject;
            addresses.googleTokenURL = m_web.tokenURL();
            addresses.googleScope = u"https://www.googleapis.com/auth/cloud-translation"_s;
            return addresses;
        };
        switch (kind) {
        case TranslateEngine::baidu: {
            BaiduTranslateEngine::Dependencies deps;
            deps.keychain = &m_keys;
            deps.addresses = addresses;
            return std::make_shared<BaiduTranslateEngine>(std::move(deps));
        }
        case TranslateEngine::google: {
            GoogleTranslateEngine::Dependencies deps;
            deps.keychain = &m_keys;
            deps.addresses = addresses;
            return std::make_shared<GoogleTranslateEngine>(std::move(deps));
        }
        case TranslateEngine::chatGPT:
            break;
        }
        ChatTranslateEngine::Dependencies deps;
        deps.settings = m_settings;
        deps.chatHost = [this] { return m_chat.host(); };
        return std::make_shared<ChatTranslateEngine>(std::move(deps));
    }

    /// What the engine's fake answers for a source as its file holds it.
    QString expected(const QString &source) const
    {
        if (GetParam() == TranslateEngine::chatGPT)
            return u"[Thai] "_s + source;
        if (GetParam() == TranslateEngine::google)
            return u"[th] "_s + source;
        // Baidu gets every line that holds text on its own, and the rest back as it was.
        QStringList lines = source.split(u'\n');
        for (QString &line : lines) {
            if (!line.trimmed().isEmpty())
                line = u"[th] "_s + line;
        }
        return lines.join(u'\n');
    }

    /// Translates the untranslated Thai column; the rows it asked for.
    QList<FileValueSetPtr> translateColumn(LocalizeViewModel &vm, const FileGroupPtr &group)
    {
        auto subscriber = std::make_shared<RecordingSubscriber>(vm.eventBus());
        vm.eventBus()->add<TranslateResultSubscriber>(subscriber);
        const QList<FileValueSetPtr> rows = group->untranslatedValueSets(*Language::fromCode(kTarget));
        translate(vm, TranslateScope::column(rows, kTarget));
        TranslateManager &manager = *translationManager(vm);
        EXPECT_GT(manager.translateTotal.value(), 0);
        EXPECT_TRUE(runUntil([&] { return subscriber->results.size() >= manager.translateTotal.value()
                                          && !manager.isTranslating().value(); },
                             60000));
        for (const TranslateError &failure : subscriber->failures())
            ADD_FAILURE() << failure.debugDescription().toStdString();
        EXPECT_TRUE(vm.flushPendingSavesBlocking());
        EXPECT_TRUE(m_ui->shownErrors().isEmpty());
        return rows;
    }

    /// Copies the res folder `res` into the project.
    void copyRes(const QString &res)
    {
        QDirIterator it(res, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString copy = m_root + u"/res/"_s + QDir(res).relativeFilePath(path);
            QDir().mkpath(QFileInfo(copy).absolutePath());
            ASSERT_TRUE(QFile::copy(path, copy)) << copy.toStdString();
        }
    }

    TempHome m_home;
    QString m_root;
    RsaTestKey m_key;
    Keychain m_keys{std::make_shared<MemorySecretStore>()};
    std::shared_ptr<MemoryTranslateSettings> m_settings = std::make_shared<MemoryTranslateSettings>();
    NotificationCenter m_center;
    FakeChatService m_chat;
    FakeWebTranslation m_web{kAppId, kSecret, kProject};
    std::shared_ptr<DatabaseProjectStore> m_store;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
};

} // namespace

TEST_P(EnginesCorpusTest, AColumnReadsBackAsTheAnswerAroundItsExactSource)
{
    if (corpusPath().isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    copyRes(corpusPath() + u'/' + kRes);
    QMap<QString, QString> sources; // key -> the source as the file holds it
    {
        auto vm = makeViewModel();
        const FileGroupPtr group = openStrings(*vm, m_root);
        ASSERT_TRUE(group);
        // One untranslated row gets the escapes a value can hold as its source.
        const QList<FileValueSetPtr> empty = group->untranslatedValueSets(*Language::fromCode(kTarget));
        const auto plain = std::find_if(empty.cbegin(), empty.cend(), [](const FileValueSetPtr &row) {
            return !cellValue(*row, u"en"_s).isEmpty() && !cellValue(*row, u"en"_s).contains(u'%');
        });
        ASSERT_NE(plain, empty.cend());
        const QString escapedKey = (*plain)->key;
        ASSERT_TRUE(vm->setValue(kEscaped, *plain, u"en"_s, group).isApplied());

        const QList<FileValueSetPtr> rows = translateColumn(*vm, group);
        ASSERT_GT(rows.size(), 500);
        for (const FileValueSetPtr &row : rows) {
            // A plural quantity the source language does not use has nothing to translate.
            if (!cellValue(*row, u"en"_s).isEmpty())
                sources.insert(row->key, cellValue(*row, u"en"_s));
        }
        EXPECT_EQ(sources.value(escapedKey), kEscaped);
    }

    // What the file holds now, read anew.
    auto vm = makeViewModel();
    const FileGroupPtr group = openStrings(*vm, m_root);
    ASSERT_TRUE(group);
    int markup = 0, placeholders = 0, escapes = 0;
    for (const FileValueSetPtr &row : group->valueSets) {
        const auto source = sources.constFind(row->key);
        if (source == sources.cend())
            continue;
        EXPECT_EQ(cellValue(*row, kTarget), expected(*source)) << row->key.toStdString();
        markup += source->contains(u"</") ? 1 : 0;
        placeholders += source->contains(u'%') ? 1 : 0;
        escapes += source->contains(u'\\') ? 1 : 0;
    }
    // The column holds links, xliff:g placeholders and escapes: each kind was translated.
    EXPECT_GT(markup, 5);
    EXPECT_GT(placeholders, 20);
    EXPECT_GT(escapes, 5);

    // The link is markup in the file, its attribute's quotes unescaped.
    QFile file(m_root + u"/res/values-th/strings.xml"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString thai = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(thai.contains(u"<a href=\"https://k9mail.app/2018/02/26/OpenPGP-Considerations-Part-III-Autocrypt.html\">"_s));
    EXPECT_FALSE(thai.contains(u"&lt;a href"_s));
    EXPECT_TRUE(thai.contains(expected(kEscaped)));
}

// A translation file that holds the rows' elements already, empty and plain (a link, bold text,
// an xliff:g with attributes in the source): each answer is written into its element as markup,
// never as escaped tags.
TEST_P(EnginesCorpusTest, EmptyTargetElementsOfMarkupSourcesGetMarkup)
{
    copyRes(QStringLiteral(VARNOLT_FIXTURES "/android/markup/res"));
    QMap<QString, QString> sources;
    {
        auto vm = makeViewModel();
        const FileGroupPtr group = openStrings(*vm, m_root);
        ASSERT_TRUE(group);
        const QList<FileValueSetPtr> rows = translateColumn(*vm, group);
        ASSERT_EQ(rows.size(), 4);
        for (const FileValueSetPtr &row : rows)
            sources.insert(row->key, cellValue(*row, u"en"_s));
    }
    QFile file(m_root + u"/res/values-th/strings.xml"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString thai = QString::fromUtf8(file.readAll());
    for (const QString &key : {u"guide"_s, u"warning"_s, u"count"_s, u"plain"_s}) {
        const QString element = u"<string name=\"%1\">%2</string>"_s.arg(key, expected(sources.value(key)));
        EXPECT_TRUE(thai.contains(element)) << element.toStdString() << "\n" << thai.toStdString();
    }
    EXPECT_FALSE(thai.contains(u"&lt;"_s)) << thai.toStdString();

    auto vm = makeViewModel();
    const FileGroupPtr group = openStrings(*vm, m_root);
    ASSERT_TRUE(group);
    for (const FileValueSetPtr &row : group->valueSets)
        EXPECT_EQ(cellValue(*row, kTarget), expected(sources.value(row->key))) << row->key.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, EnginesCorpusTest,
                         ::testing::Values(TranslateEngine::chatGPT, TranslateEngine::google, TranslateEngine::baidu),
                         [](const ::testing::TestParamInfo<TranslateEngine> &info) { return rawValue(info.param).toStdString(); });
