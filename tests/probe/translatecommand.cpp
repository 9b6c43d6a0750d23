/*
 * Runs one translation from the command line through the editor's view model and translation
 * manager, with a real engine or an echo. The arguments are checked first, then the private home,
 * the accounts and the engine are set up, and the view model is built with a factory that hands
 * out that engine. Results come back over the event bus to a subscriber that prints and counts
 * them. The command compares that count with the number of batches it expects, then waits for the
 * saves.
 */
#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "probecommands.h"
#include "probesupport.h"
#include "translation/baidutranslateengine.h"
#include "translation/chattranslateengine.h"
#include "translation/googletranslateengine.h"
#include "translation/translatebyscope.h"
#include "translation/translatemanager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>

namespace varnolt::probe {

namespace {

/// Answers "[de] " + the source text: the whole road without a service.
class EchoEngine final : public TranslationEngine {
public:
    // The kind has no effect on which engine is used here, because the factory in runTranslate
    // returns the same engine for whatever kind it is asked.
    TranslateEngine kind() const override { return TranslateEngine::chatGPT; }
    std::optional<TranslateErrorCode> readiness(const TranslateSettings &) const override { return std::nullopt; }
    QList<Language> unsupportedLanguages() const override { return {}; }
    void translate(const TranslateRequest &request, const TaskContext &, TranslationDone done) override
    {
        TranslateResponse response;
        // The id, scope, target and index are copied from the request so that the answer can be
        // matched to it.
        response.id = request.id;
        response.scope = request.scope;
        response.to = request.to;
        response.index = request.index;
        // One translation is added per content, in the same order: "Hello" with the target "de"
        // becomes "[de] Hello".
        for (const TranslateContent &content : request.contents)
            response.translations.append(u'[' + request.to + QStringLiteral("] ") + content.content);
        done(response);
    }
};

/// Prints one line per report.
class PrintingSubscriber final : public TranslateResultSubscriber {
public:
    PrintingSubscriber(std::shared_ptr<EventBus> bus, QTextStream &out) : m_bus(std::move(bus)), m_out(out) {}
    std::shared_ptr<EventBus> eventBus() const override { return m_bus; }
    void translateResult(const TranslateResult &result) override
    {
        // Counts successes and failures alike, since runTranslate waits on this number; failures
        // alone feed the exit code.
        ++reports;
        if (result) {
            printJson(m_out, {{QStringLiteral("result"), QStringLiteral("ok")},
                              {QStringLiteral("scope"), result->scope.name()},
                              {QStringLiteral("to"), result->to},
                              {QStringLiteral("keys"), QJsonArray::fromStringList(result->scope.keys())},
                              {QStringLiteral("translations"), QJsonArray::fromStringList(result->translations)}});
            return;
        }
        ++failures;
        const TranslateError &error = result.error();
        printJson(m_out, {{QStringLiteral("result"), QStringLiteral("error")},
                          {QStringLiteral("scope"), error.scope.name()},
                          {QStringLiteral("code"), error.error.name()},
                          {QStringLiteral("message"), error.message()},
                          {QStringLiteral("to"), error.to},
                          {QStringLiteral("toast"), error.shouldToast},
                          {QStringLiteral("tips"), error.shouldTips}});
    }
    int reports = 0;
    int failures = 0;

private:
    std::shared_ptr<EventBus> m_bus;
    // Held by reference, so the stream has to outlive the subscriber.
    QTextStream &m_out;
};

struct ServiceAccount {
    QString email;
    QString keyId;
    QString privateKey;
    QString projectId;
    QString tokenURL;
};

// A service account's JSON key file, as the cloud console gives it.
std::expected<ServiceAccount, QString> readServiceAccount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot read ") + path);
    // A file that is not valid JSON yields an empty object, so it ends in the same message about
    // lacking fields as a file without them.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    ServiceAccount account{json.value(u"client_email").toString(), json.value(u"private_key_id").toString(),
                           json.value(u"private_key").toString(), json.value(u"project_id").toString(),
                           json.value(u"token_uri").toString()};
    // The token address is not required: when it is empty, the one from the settings stays in use.
    if (account.email.isEmpty() || account.keyId.isEmpty() || account.privateKey.isEmpty() || account.projectId.isEmpty())
        return std::unexpected(path + QStringLiteral(" lacks client_email, private_key_id, private_key or project_id"));
    return account;
}

// Writes the items and waits for the writes.
bool storeAll(Keychain &keychain, const QList<std::pair<Keys, QString>> &items, QTextStream &err)
{
    // The counter starts at the full number before the first write, so a callback that runs at
    // once cannot bring it to zero too early. Each callback holds a share of it, which keeps it
    // alive even if one arrives after the wait has given up.
    auto pending = std::make_shared<std::atomic<int>>(int(items.size()));
    for (const auto &[key, value] : items)
        keychain.set(value, key, [pending](std::expected<void, Error>) { --*pending; });
    if (!runUntil([&] { return pending->load() == 0; }, 10000)) {
        err << "the keychain held in memory did not take the account\n";
        return false;
    }
    return true;
}

} // namespace

// Translates a scope of one group the way the editor does, through the translation manager and
// the editor state, then waits for every batch and for the saves that follow.
int runTranslate(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    // Argument errors found from here to the project check return 2 before a temporary home or
    // database is made.
    for (const char *name : {"group", "scope", "lang", "engine"}) {
        if (!args.has(QString::fromLatin1(name))) {
            err << "--" << name << " is required\n";
            return 2;
        }
    }
    const QString engineName = args.option(QStringLiteral("engine"));
    if (engineName != u"echo" && engineName != u"chat" && engineName != u"baidu" && engineName != u"google") {
        err << "--engine must be echo, chat, baidu or google\n";
        return 2;
    }
    if (engineName == u"chat" && !args.has(QStringLiteral("host"))) {
        err << "--host is required for chat\n";
        return 2;
    }
    if (engineName == u"google" && !args.has(QStringLiteral("google-key-file"))) {
        err << "--google-key-file is required for google\n";
        return 2;
    }
    // Runs after the test that --host is present, so the validator is given the option's own text.
    if (engineName == u"chat") {
        if (auto invalid = chat::validateChatHost(args.option(QStringLiteral("host")))) {
            err << *invalid << '\n';
            return 2;
        }
    }
    const QString scopeName = args.option(QStringLiteral("scope"));
    if (!QStringList{QStringLiteral("cell"), QStringLiteral("key"), QStringLiteral("column"), QStringLiteral("all")}
             .contains(scopeName)) {
        err << "--scope must be cell, key, column or all\n";
        return 2;
    }
    // Empty parts are dropped: "de,,fr" gives two targets, and "," gives none and is refused. A
    // cell or a column belongs to a single language, so those scopes need exactly one code.
    const QStringList targets = args.option(QStringLiteral("lang")).split(u',', Qt::SkipEmptyParts);
    if (targets.isEmpty() || ((scopeName == u"cell" || scopeName == u"column") && targets.size() != 1)) {
        err << "--lang takes one code, or a comma-separated list for key and all\n";
        return 2;
    }
    if ((scopeName == u"cell" || scopeName == u"key") && !args.has(QStringLiteral("key"))) {
        err << "--key is required for cell and key\n";
        return 2;
    }
    auto project = projectFromArgs(args);
    if (!project) {
        err << project.error() << '\n';
        return 2;
    }

    const auto run = prepareEditorRun(
        args.has(QStringLiteral("source")) ? args.option(QStringLiteral("source")) : QStringLiteral("en"), err);
    if (!run)
        return 1;
    const auto ui = run->ui;
    LocalizeViewModel::Dependencies &deps = run->deps;
    // The key lives in memory for the run only; it never passes on the command line.
    auto settings = std::make_shared<MemoryTranslateSettings>();
    // An unset variable gives an empty key; the command does not stop for that itself.
    settings->setChatAPIKey(qEnvironmentVariable("VARNOLT_CHAT_KEY"));
    if (args.has(QStringLiteral("model")))
        settings->setTranslateModel(args.option(QStringLiteral("model")));
    // Web service accounts live in a keychain held in memory for this run only.
    Keychain accounts(std::make_shared<MemorySecretStore>());
    std::shared_ptr<TranslationEngine> engine;
    if (engineName == u"baidu") {
        const QString appId = qEnvironmentVariable("VARNOLT_BAIDU_APPID");
        const QString key = qEnvironmentVariable("VARNOLT_BAIDU_KEY");
        if (!storeAll(accounts, {{Keys::baiduAppId, appId}, {Keys::baiduAppSecret, key}}, err))
            return 1;
        // Credentials are marked as present only if both variables hold text; one alone is not
        // enough.
        settings->setBaiduCredentials(!appId.isEmpty() && !key.isEmpty());
        settings->setTranslateEngine(QStringLiteral("baidu"));
        BaiduTranslateEngine::Dependencies baidu;
        baidu.keychain = &accounts;
        // The host is captured by value, and the addresses are built anew on each call. Without
        // --host the address from the settings stays.
        baidu.addresses = [host = args.option(QStringLiteral("host"))] {
            TranslateServiceAddresses addresses = TranslateServiceAddresses::fromSettings();
            if (!host.isEmpty())
                addresses.baidu = host;
            return addresses;
        };
        engine = std::make_shared<BaiduTranslateEngine>(std::move(baidu));
    } else if (engineName == u"google") {
        auto account = readServiceAccount(args.option(QStringLiteral("google-key-file")));
        if (!account) {
            err << account.error() << '\n';
            return 2;
        }
        if (!storeAll(accounts,
                      {{Keys::googleEmail, account->email},
                       {Keys::googlePrivateKeyId, account->keyId},
                       {Keys::googlePrivateKey, account->privateKey}},
                      err))
            return 1;
        settings->setCloudCredentials(true);
        settings->setTranslateEngine(QStringLiteral("google"));
        GoogleTranslateEngine::Dependencies google;
        google.keychain = &accounts;
        google.addresses = [host = args.option(QStringLiteral("host")), account = *account] {
            TranslateServiceAddresses addresses = TranslateServiceAddresses::fromSettings();
            addresses.googleProjectId = account.projectId;
            if (!account.tokenURL.isEmpty())
                addresses.googleTokenURL = account.tokenURL;
            if (!host.isEmpty()) {
                addresses.google = host;
                addresses.googleTokenURL = host + QStringLiteral("/token");
            }
            return addresses;
        };
        engine = std::make_shared<GoogleTranslateEngine>(std::move(google));
    } else if (engineName == u"chat") {
        ChatTranslateEngine::Dependencies chat;
        chat.settings = settings;
        chat.chatHost = [host = args.option(QStringLiteral("host"))] { return host; };
        engine = std::make_shared<ChatTranslateEngine>(std::move(chat));
    } else {
        engine = std::make_shared<EchoEngine>();
    }
    deps.makeTranslateManager = [settings, engine] {
        TranslateManager::Dependencies manager;
        manager.settings = settings;
        // Ignores the requested kind, so the engine chosen on the command line answers whatever
        // the settings say.
        manager.engines = [engine](TranslateEngine) { return engine; };
        return std::make_shared<TranslateManager>(std::move(manager));
    };
    // The factory has to be in place before this line, because the dependencies are moved out of
    // the run here and cannot be changed through it afterwards.
    LocalizeViewModel vm(std::move(deps));
    auto subscriber = std::make_shared<PrintingSubscriber>(vm.eventBus(), out);
    // Subscribed before any translation starts, so that no report is missed by the count.
    vm.eventBus()->add<TranslateResultSubscriber>(subscriber);
    vm.appendProject(*project);

    const QString groupArg = args.option(QStringLiteral("group"));
    const FileGroupPtr group = findGroup(vm.fileGroups(*project), groupArg);
    if (!group) {
        err << "no group " << groupArg << '\n';
        return 1;
    }
    vm.setSelectGroup(group);
    // Both conditions are needed: the group has to be ready and the view model must have finished
    // loading, because the row search and the list of untranslated rows below read the built rows.
    if (!runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); }, 120000)) {
        err << "the group's rows were not built in time\n";
        return 1;
    }

    FileValueSetPtr row;
    // The key is looked up whenever it is given, even for column and all, which do not use the
    // row. An unknown key therefore ends the run for those scopes too.
    if (args.has(QStringLiteral("key"))) {
        for (const FileValueSetPtr &candidate : group->valueSets) {
            if (candidate->key == args.option(QStringLiteral("key"))) {
                row = candidate;
                break;
            }
        }
        if (!row) {
            err << "no key " << args.option(QStringLiteral("key")) << " in " << groupArg << '\n';
            return 1;
        }
    }
    // The scope each caller of the editor passes.
    TranslateScope scope;
    if (scopeName == u"cell") {
        scope = TranslateScope::valueSet(row, targets.first());
    } else if (scopeName == u"key") {
        scope = TranslateScope::key(row, targets);
    } else {
        QMap<QString, QList<FileValueSetPtr>> untranslated;
        for (const QString &code : targets) {
            const auto language = Language::fromCode(code);
            // A code that names no known language gets an empty list instead of stopping the run.
            // A code given twice ends up as one entry of the map.
            untranslated.insert(code, language ? group->untranslatedValueSets(*language) : QList<FileValueSetPtr>{});
        }
        // For a column the map has exactly one entry, as the check on --lang made sure, so its
        // first value is the list for the only target.
        scope = scopeName == u"column" ? TranslateScope::column(untranslated.first(), targets.first())
                                       : TranslateScope::all(untranslated);
    }

    TranslateManager *manager = translationManager(vm);
    const int before = subscriber->reports;
    translate(vm, scope);
    // Refusals arrive before translate returns; every queued batch reports once later.
    const int expected = subscriber->reports - before + manager->translateTotal.value();
    if (!runUntil([&] { return subscriber->reports - before >= expected; }, 120000)) {
        err << "not every batch reported in time\n";
        return 1;
    }
    // A shown error also ends the wait, so a save that stays pending after a failure does not use
    // up the full minute.
    if (!runUntil([&] { return !vm.hasPendingSaves() || !ui->shownErrors().isEmpty(); }, 60000)) {
        err << "the saves did not finish in time\n";
        return 1;
    }
    for (const Error &error : ui->shownErrors())
        err << error->message() << '\n';
    // Returns 0 only if no report was an error and the editor showed none at any point of the run,
    // loading included.
    return subscriber->failures == 0 && ui->shownErrors().isEmpty() ? 0 : 1;
}

} // namespace varnolt::probe
