/*
 * Wires a translate manager with a single chat engine into an EditorFixture, and gives tests
 * helpers to add languages and read back cells and files. The constructor fills the keychain and
 * hands the editor a factory. The manager is built when that factory is called, so a changed
 * resetDelayMs must be set before then. addLanguages pumps the event loop while it waits and
 * records a test failure when a step takes more than ten seconds.
 */
#pragma once

// The window tests of machine translation: a real editor over a copy of the Shop project whose
// translation manager runs the chat engine against a fake chat service on 127.0.0.1, the key
// and the service's address in an in-memory keychain.

#include "core/storage/keys.h"
#include "core/storage/secretstore.h"
#include "editor/editorfixture.h"
#include "support/eventloop.h"
#include "support/fakechatservice.h"
#include "translation/chattranslateengine.h"
#include "translation/translatebyscope.h"
#include "translation/translatemanager.h"
#include "translation/translatesettings.h"

#include <QFile>

#include <future>

#include <gtest/gtest.h>

namespace varnolt::test {

class TranslationUiFixture {
public:
    explicit TranslationUiFixture(double idleTimeoutSeconds = 10)
    {
        keychain().setStore(std::make_shared<MemorySecretStore>());
        setKey(Keys::chatAPIKey, QStringLiteral("sk-test"));
        setKey(Keys::chatAPIURL, chat.host());
        editor.makeTranslateManager = [this, idleTimeoutSeconds] {
            auto settings = std::make_shared<UserTranslateSettings>();
            ChatTranslateEngine::Dependencies engineDeps;
            engineDeps.settings = settings;
            // Looked up at each call, so a later setKey of the address takes effect without a new
            // engine.
            engineDeps.chatHost = [] { return keychain().get(Keys::chatAPIURL).value_or(QString()); };
            engineDeps.idleTimeout = idleTimeoutSeconds;
            auto engine = std::make_shared<ChatTranslateEngine>(std::move(engineDeps));
            TranslateManager::Dependencies deps;
            deps.settings = settings;
            deps.engines = [this, engine](TranslateEngine kind) -> std::shared_ptr<TranslationEngine> {
                if (kind == TranslateEngine::chatGPT)
                    return engine;
                // Read through `this` when an engine is asked for; an unset factory yields a null
                // engine.
                return webEngines ? webEngines(kind) : nullptr;
            };
            deps.openSettingsPane = [this](const QString &pane) { openedPanes.append(pane); };
            deps.resetDelayMs = resetDelayMs;
            return std::make_shared<TranslateManager>(std::move(deps));
        };
    }
    // Swaps in a fresh store so that the key and address set here do not reach the next test.
    ~TranslationUiFixture() { keychain().setStore(std::make_shared<MemorySecretStore>()); }

    static void setKey(Keys key, const std::optional<QString> &value)
    {
        // Blocks without running the event loop, so the completion has to come during the call or
        // from another thread.
        std::promise<void> done;
        keychain().set(value, key, [&](const auto &) { done.set_value(); });
        done.get_future().wait_for(std::chrono::seconds(10));
    }

    LocalizeViewModel &vm() { return *editor.viewModel; }
    TranslateManager &manager() { return *translationManager(vm()); }

    /// Adds languages to the selected project and reloads the group.
    FileGroupPtr addLanguages(const QStringList &codes, const QString &groupName = QStringLiteral("Localizable.strings"))
    {
        // The languages are added one after another, each awaited before the next starts. A
        // timeout is recorded and the loop goes on.
        for (const QString &code : codes) {
            bool done = false;
            vm().addLanguage(*Language::fromCode(code), [&](const auto &) { done = true; });
            if (!runUntil([&] { return done; }, 10000))
                ADD_FAILURE() << "adding " << code.toStdString() << " did not finish";
        }
        // The group is opened again after the additions; callers should go on with the returned
        // pointer, which is null when the group cannot be opened.
        const FileGroupPtr group = editor.open(groupName);
        if (!group)
            return nullptr;
        bool loaded = false;
        vm().loadValueSets(group, true, [&] { loaded = true; });
        if (!runUntil([&] { return loaded; }, 10000))
            ADD_FAILURE() << "the rows of " << groupName.toStdString() << " did not load";
        return group;
    }

    /// The value of `key` in `code`, or none.
    static std::optional<QString> value(const FileGroupPtr &group, const QString &key, const QString &code)
    {
        const FileValueSetPtr row = EditorFixture::row(group, key);
        // A missing row and a row without that language both end as none.
        const FileLineValuePtr cell = row ? valueFor(row->values, *Language::fromCode(code)) : nullptr;
        if (!cell)
            return std::nullopt;
        return cell->value;
    }

    QString fileText(const QString &relative) const
    {
        QFile file(editor.root() + u'/' + relative);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    int resetDelayMs = 400;
    /// The Baidu and cloud engines; none by default.
    TranslationEngineFactory webEngines;
    FakeChatService chat;
    QStringList openedPanes;
    // Declared last and so destroyed first, while the members that the factory reaches through
    // `this` still exist.
    EditorFixture editor;
};

} // namespace varnolt::test
