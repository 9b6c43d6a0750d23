// Runs inside a private D-Bus session with an unlocked keyring (scripts/with-keyring).
#include "core/storage/keys.h"
#include "core/storage/secretstore.h"

#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

// Short enough that a keyring waiting on an unlock prompt skips the test instead of hanging it.
constexpr int kTimeoutMs = 8000;

std::expected<void, Error> setAndWait(Keychain &chain, const std::optional<QString> &value, Keys key)
{
    std::promise<std::expected<void, Error>> done;
    auto future = done.get_future();
    chain.set(value, key, [&](std::expected<void, Error> result) { done.set_value(std::move(result)); });
    if (future.wait_for(std::chrono::milliseconds(2 * kTimeoutMs)) != std::future_status::ready)
        return std::unexpected(makeError<SecretStoreError>(SecretStoreError::Kind::timedOut, u"no answer"_s));
    return future.get();
}

} // namespace

TEST(KeychainKeyring, StoresReadsAndDeletesARealItemUnderThePrefix)
{
    // A service of its own, so that a developer's real items are never touched.
    auto store = std::make_shared<KeychainSecretStore>(u"com.quorvane.varnolt.test."_s + crypto::uuidString(), kTimeoutMs);
    Keychain chain(store);

    std::expected<void, Error> written = setAndWait(chain, u"sk-test-ключ"_s, Keys::chatAPIKey);
    // Under scripts/with-keyring the service runs, unlocked: a write it refuses is a fault.
    if (!written && qEnvironmentVariableIsSet("VARNOLT_KEYRING_UNLOCKED"))
        FAIL() << "The unlocked keyring refused the write: " << written.error()->message().toStdString();
    if (!written)
        GTEST_SKIP() << "The Secret Service cannot be reached: " << written.error()->message().toStdString();

    EXPECT_EQ(chain.get(Keys::chatAPIKey), u"sk-test-ключ"_s);
    Result<std::optional<QByteArray>> prefixed = store->read(u"com.quorvane.varnolt.chatAPIKey"_s);
    ASSERT_TRUE(prefixed) << prefixed.error()->message().toStdString();
    EXPECT_EQ(prefixed->value_or(QByteArray()), u"sk-test-ключ"_s.toUtf8());
    Result<std::optional<QByteArray>> bare = store->read(u"chatAPIKey"_s);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->has_value());

    ASSERT_TRUE(setAndWait(chain, u"sk-second"_s, Keys::chatAPIKey));
    EXPECT_EQ(chain.get(Keys::chatAPIKey), u"sk-second"_s);

    ASSERT_TRUE(setAndWait(chain, std::nullopt, Keys::chatAPIKey));
    EXPECT_EQ(chain.get(Keys::chatAPIKey), std::nullopt);
    // Deleting what is not there is no failure.
    EXPECT_TRUE(store->remove(chain.itemName(Keys::chatAPIKey)));
}
