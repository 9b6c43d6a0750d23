/*
 * Writes a settings view's account items to the keychain and reports them as one outcome. Each
 * write's callback posts to the main queue, where a shared counter and failure list are updated;
 * the last one in picks the toast, tells the caller and schedules the notification.
 */
#include "app/settings/accountsave.h"

#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "translation/translatemanager.h"
#include "uikit/toast/toast.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace varnolt {

namespace {

// Failures after which the keychain still holds the value, in memory, for this run.
bool keptInMemory(const Error &error)
{
    // An error of another type gives null here and counts as a real failure.
    const auto *failure = errorAs<SecretStoreError>(error);
    return failure
           && (failure->kind() == SecretStoreError::Kind::unavailable || failure->kind() == SecretStoreError::Kind::other);
}

} // namespace

void saveAccountItems(const AccountItems &items, QWidget *view, const QString &memoryOnlyText,
                      std::function<void(bool inMemoryOnly)> kept)
{
    // Every write reports back; the outcome is shown once all are in.
    struct Outcome {
        qsizetype pending = 0;
        QList<std::pair<Keys, Error>> failures;
    };
    auto outcome = std::make_shared<Outcome>();
    // Set to the full count before the first write, so an early callback cannot bring it to zero.
    // Three items report at 3, 2, 1, and only the third goes on. An empty list reports nothing.
    outcome->pending = items.size();
    QPointer<QWidget> host(view);
    const auto finished = [host, outcome, memoryOnlyText, kept](Keys key, std::expected<void, Error> result) {
        // The outcome is changed only on the main queue, so it needs no lock.
        mainQueue().post([host, outcome, memoryOnlyText, kept, key, result = std::move(result)] {
            if (!result)
                outcome->failures.append({key, result.error()});
            if (--outcome->pending > 0)
                return;
            const auto &failures = outcome->failures;
            // all_of is true for an empty list, hence the check for failures first.
            const bool inMemory =
                !failures.isEmpty() && std::ranges::all_of(failures, [](const auto &f) { return keptInMemory(f.second); });
            // One real failure outweighs the rest: with one item kept in memory and one refused,
            // the refused one is named, and neither `kept` nor the notification follows. The
            // search always finds an item, because not all were kept in memory.
            if (!failures.isEmpty() && !inMemory) {
                const auto &[failedKey, error] =
                    *std::ranges::find_if(failures, [](const auto &f) { return !keptInMemory(f.second); });
                if (host)
                    Toast::shared().show(ToastKind::error, host,
                                         UIText::format(u"keychain_write_failed", keychain().itemName(failedKey)),
                                         error->message(), 3);
                return;
            }
            // Runs even when the view is gone, so it must not rely on the view being alive.
            if (kept)
                kept(inMemory);
            if (host) {
                if (inMemory)
                    Toast::shared().show(ToastKind::warning, host, memoryOnlyText, std::nullopt, 3);
                else
                    Toast::shared().show(ToastKind::success, host, UIText::text(u"save_success"), std::nullopt, 3);
            }
            mainQueue().postAfter(300, [] {
                NotificationCenter::defaultCenter().post(TranslateManager::accountSettingChangesNotification());
            });
        });
    };
    for (const auto &[key, value] : items)
        keychain().set(value, key, [finished, key](auto result) { finished(key, std::move(result)); });
}

} // namespace varnolt
