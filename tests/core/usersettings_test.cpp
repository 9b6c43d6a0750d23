/*
 * Checks the user settings, the choice of a default source language, and the keychain that keeps
 * secrets in a store. The settings tests work on a real file in a temporary home that is shared by
 * the suite and cleared before each test. The keychain tests use stores held in memory, one of
 * which can refuse changes on demand. Keychain writes report their result through a callback,
 * which setAndWait() turns into a blocking call where a test needs one write finished before the
 * next step.
 */
#include "core/storage/keys.h"
#include "core/usersettings.h"

#include "support/eventloop.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>

#include <future>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

// The settings file's location is fixed at its first use in the process, so the whole suite
// shares one temporary home, and each test starts from an empty store.
class UserSettingsTest : public ::testing::Test {
protected:
    // Runs before the first SetUp, whose makeUserDefaults() call already uses the settings file; a
    // home created later than that would come too late.
    static void SetUpTestSuite() { home = new test::TempHome; }
    static void TearDownTestSuite()
    {
        delete home;
        home = nullptr;
    }
    void SetUp() override { makeUserDefaults()->clear(); }

    static test::TempHome *home;
};
test::TempHome *UserSettingsTest::home = nullptr;

} // namespace

TEST_F(UserSettingsTest, AFreshStoreReadsTheDefaults)
{
    EXPECT_EQ(UserSettings::moduleKey().value(), QString());
    EXPECT_EQ(UserSettings::autoJoin().value(), true);
    EXPECT_EQ(UserSettings::localizeLastSelectedId().value(), QString());
    EXPECT_EQ(UserSettings::translateEngine().value(), u"chatGPT"_s);
    EXPECT_EQ(UserSettings::translateModel_v3().value(), u"gpt-4"_s);
    EXPECT_EQ(UserSettings::buildInServer().value(), u"default"_s);
    // This default depends on the machine's languages, so the expected value is computed from them
    // here. The rules behind it are tested with fixed lists in DefaultSourceLanguage.
    EXPECT_EQ(UserSettings::localizeSourceLang().value(), defaultSourceLanguage(QLocale::system().uiLanguages()));
}

TEST_F(UserSettingsTest, WrittenValuesAreKeptUnderTheirKeys)
{
    UserSettings::localizeSourceLang().set(u"de"_s);
    UserSettings::moduleKey().set(u"Home"_s);
    UserSettings::autoJoin().set(false);
    UserSettings::localizeLastSelectedId().set(u"0cc175b9c0f1b6a831c399e269772661"_s);
    UserSettings::translateEngine().set(u"baidu"_s);
    UserSettings::translateModel_v3().set(u"gpt-4o"_s);
    UserSettings::buildInServer().set(u"azure_ja"_s);

    // Another store object sees them at once: nothing waits in memory.
    const auto settings = makeUserDefaults();
    EXPECT_TRUE(QFileInfo::exists(settings->fileName()));
    // Makes sure the test wrote inside its temporary home and not to the settings of the user
    // running it.
    EXPECT_TRUE(settings->fileName().startsWith(home->path()));
    EXPECT_EQ(settings->value(u"localizeSourceLang"_s).toString(), u"de"_s);
    EXPECT_EQ(settings->value(u"moduleKey"_s).toString(), u"Home"_s);
    EXPECT_EQ(settings->value(u"autoJoin"_s).toBool(), false);
    EXPECT_EQ(settings->value(u"translateModel_v3"_s).toString(), u"gpt-4o"_s);

    EXPECT_EQ(UserSettings::localizeSourceLang().value(), u"de"_s);
    EXPECT_EQ(UserSettings::moduleKey().value(), u"Home"_s);
    // The default is true, so false can only come from the stored value.
    EXPECT_EQ(UserSettings::autoJoin().value(), false);
    EXPECT_EQ(UserSettings::localizeLastSelectedId().value(), u"0cc175b9c0f1b6a831c399e269772661"_s);
    EXPECT_EQ(UserSettings::translateEngine().value(), u"baidu"_s);
    EXPECT_EQ(UserSettings::translateModel_v3().value(), u"gpt-4o"_s);
    EXPECT_EQ(UserSettings::buildInServer().value(), u"azure_ja"_s);

    // An empty text is a stored value, not the default.
    UserSettings::buildInServer().set(QString());
    // A null and an empty QString compare equal, so this accepts either; what it rules out is a
    // return to "default".
    EXPECT_EQ(UserSettings::buildInServer().value(), QString());
}

// Passes the language lists in directly, so the result does not depend on the machine or on the
// settings file, and no fixture is needed. For example, "de-XY" is not known as a whole and is cut
// to "de", while "pt_BR" is found once its underscore becomes a hyphen.
TEST(DefaultSourceLanguage, TakesTheLongestKnownFormOfTheFirstPreferredLanguage)
{
    struct Case {
        QStringList preferred;
        QString expected;
    };
    const QList<Case> cases{
        {{u"en-US"_s, u"de"_s}, u"en-US"_s},
        {{u"zh-Hans"_s}, u"zh-Hans"_s},
        {{u"de-DE"_s}, u"de-DE"_s},     // a known alias is taken as the system gives it
        {{u"de-XY"_s}, u"de"_s},        // unknown region: the language part
        {{u"pt_BR"_s}, u"pt-BR"_s},     // POSIX separator
        {{u"C"_s}, u"en-US"_s},         // no language at all
        {{u"tlh-Latn"_s}, u"en-US"_s},  // a language the table does not know
        {{}, u"en-US"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(defaultSourceLanguage(c.preferred), c.expected) << c.preferred.join(u',').toStdString();
}

namespace {

// A store whose writes can be made to fail.
class FailingStore final : public SecretStore {
public:
    explicit FailingStore(SecretStoreError::Kind kind) : m_kind(kind) {}
    // Reading works even while changes are refused, so a test can see what the store really holds.
    Result<std::optional<QByteArray>> read(const QString &name) override { return m_inner.read(name); }
    std::expected<void, Error> write(const QString &name, const QByteArray &data) override
    {
        // Refuses before the inner store is touched, so an earlier value stays there unchanged.
        if (failing)
            return std::unexpected(makeError<SecretStoreError>(m_kind, u"refused"_s));
        return m_inner.write(name, data);
    }
    std::expected<void, Error> remove(const QString &name) override
    {
        if (failing)
            return std::unexpected(makeError<SecretStoreError>(m_kind, u"refused"_s));
        return m_inner.remove(name);
    }
    // Starts as false, so that a test can first store a value and then switch to refusing. It is
    // atomic because a write may run on another thread than the one that sets it.
    std::atomic<bool> failing{false};

private:
    SecretStoreError::Kind m_kind;
    MemorySecretStore m_inner;
};

// The wait runs no event loop, so the callback has to come from within set() or from another
// thread. After ten seconds a failure is recorded, but get() still blocks until the callback has
// run, which keeps the promise it refers to alive until then.
std::expected<void, Error> setAndWait(Keychain &chain, const std::optional<QString> &value, Keys key)
{
    std::promise<std::expected<void, Error>> done;
    auto future = done.get_future();
    chain.set(value, key, [&](std::expected<void, Error> result) { done.set_value(std::move(result)); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
}

} // namespace

TEST(KeysTest, ParseExactlyTheCaseNames)
{
    // Adding or removing a key means changing this count.
    EXPECT_EQ(allKeys().size(), 11);
    for (Keys key : allKeys())
        EXPECT_EQ(keysFromRawValue(rawValue(key)), key);
    EXPECT_EQ(rawValue(Keys::chatAPIURL), u"chatAPIURL"_s);
    // Raw values are matched by exact case, and the full item name with its prefix is not a raw
    // value.
    EXPECT_EQ(keysFromRawValue(u"chatapikey"_s), std::nullopt);
    EXPECT_EQ(keysFromRawValue(u"ChatAPIKey"_s), std::nullopt);
    EXPECT_EQ(keysFromRawValue(u"com.quorvane.varnolt.chatAPIKey"_s), std::nullopt);
}

TEST(KeychainTest, ItemsLiveUnderThePrefixAndAnAbsentValueDeletes)
{
    auto store = std::make_shared<MemorySecretStore>();
    Keychain chain(store);
    ASSERT_TRUE(setAndWait(chain, u"https://example.test"_s, Keys::chatAPIURL));
    EXPECT_EQ(store->names(), QStringList{u"com.quorvane.varnolt.chatAPIURL"_s});
    EXPECT_EQ(chain.itemName(Keys::chatAPIURL), u"com.quorvane.varnolt.chatAPIURL"_s);
    EXPECT_EQ(chain.get(Keys::chatAPIURL), u"https://example.test"_s);
    // The bare key name must find nothing, as the item is stored with the prefix.
    EXPECT_FALSE(store->read(u"chatAPIURL"_s).value().has_value());

    // The non-ASCII letters check that the text survives its conversion to bytes and back.
    ASSERT_TRUE(setAndWait(chain, u"sk-ключ"_s, Keys::chatAPIKey));
    EXPECT_EQ(chain.get(Keys::chatAPIKey), u"sk-ключ"_s);
    ASSERT_TRUE(setAndWait(chain, std::nullopt, Keys::chatAPIKey));
    EXPECT_EQ(chain.get(Keys::chatAPIKey), std::nullopt);
    // A key that was never written reads the same as one that was deleted.
    EXPECT_EQ(chain.get(Keys::googleAccessToken), std::nullopt);
}

TEST(KeychainTest, WritesRunInTheOrderGiven)
{
    auto store = std::make_shared<MemorySecretStore>();
    Keychain chain(store);
    QList<QString> order;
    std::mutex lock;
    std::atomic<int> finished{0};
    for (int i = 0; i < 20; ++i) {
        // The writes are started without waiting for one another. Even numbers go to one key and
        // odd numbers to the other, so the last values must be 18 and 19.
        chain.set(QString::number(i), i % 2 ? Keys::googleAccessTokenExpire : Keys::googleAccessToken,
                  [&, i](std::expected<void, Error>) {
                      std::lock_guard guard(lock);
                      order.append(QString::number(i));
                      // Counted after the append, so once the test sees 20 the list is complete
                      // and can be read without the lock.
                      ++finished;
                  });
    }
    ASSERT_TRUE(test::runUntil([&] { return finished.load() == 20; }));
    QList<QString> expected;
    for (int i = 0; i < 20; ++i)
        expected.append(QString::number(i));
    EXPECT_EQ(order, expected);
    EXPECT_EQ(chain.get(Keys::googleAccessToken), u"18"_s);
    EXPECT_EQ(chain.get(Keys::googleAccessTokenExpire), u"19"_s);
}

TEST(KeychainTest, AFailedWriteIsReportedAndKeepsThePreviousValue)
{
    auto store = std::make_shared<FailingStore>(SecretStoreError::Kind::denied);
    Keychain chain(store);
    ASSERT_TRUE(setAndWait(chain, u"old"_s, Keys::chatAPIKey));
    // Switched on only after "old" is stored, so there is a previous value to keep. Both replacing
    // and deleting it must then fail and leave it readable.
    store->failing = true;
    std::expected<void, Error> result = setAndWait(chain, u"new"_s, Keys::chatAPIKey);
    ASSERT_FALSE(result);
    EXPECT_NE(errorAs<SecretStoreError>(result.error()), nullptr);
    // With the kind denied, the refused value is not kept in memory either; the next test covers
    // the kinds for which it is.
    EXPECT_EQ(chain.get(Keys::chatAPIKey), u"old"_s);
    EXPECT_FALSE(setAndWait(chain, std::nullopt, Keys::chatAPIKey));
    EXPECT_EQ(chain.get(Keys::chatAPIKey), u"old"_s);
}

TEST(KeychainTest, WithoutAUsableSecretServiceTheValueLastsForTheRunInMemory)
{
    for (SecretStoreError::Kind kind : {SecretStoreError::Kind::unavailable, SecretStoreError::Kind::other}) {
        auto store = std::make_shared<FailingStore>(kind);
        store->failing = true;
        Keychain chain(store);
        std::expected<void, Error> result = setAndWait(chain, u"sk-1"_s, Keys::chatAPIKey);
        ASSERT_FALSE(result); // the caller still learns that nothing was stored for good
        EXPECT_EQ(errorAs<SecretStoreError>(result.error())->kind(), kind);
        // The store refused the value, as the next check shows, so it can only come from the
        // keychain itself.
        EXPECT_EQ(chain.get(Keys::chatAPIKey), u"sk-1"_s);
        EXPECT_FALSE(store->read(chain.itemName(Keys::chatAPIKey)).value().has_value());

        (void)setAndWait(chain, std::nullopt, Keys::chatAPIKey);
        // The store refuses the deletion too, yet the keychain must forget the value it held in
        // memory.
        EXPECT_EQ(chain.get(Keys::chatAPIKey), std::nullopt);
    }
}
