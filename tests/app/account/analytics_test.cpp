/*
 * Checks what usage events contain, when they are sent, and how a crash becomes a report that is
 * later uploaded. The first test looks at events as plain values, while the others send to a fake
 * HTTP server and count what arrives. Permission and address are handed in by the tests, so the
 * same calls can be tried with sending forbidden and then allowed. Where nothing should arrive,
 * the event loop is run for a while first, since a request could otherwise still be on its way.
 */
#include "app/analytics.h"
#include "app/crashreporter.h"
#include "support/eventloop.h"
#include "support/fakehttpserver.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace varnolt {
namespace {

TEST(Analytics, EventsCarryTheirNamesAndOwnParameters)
{
    // Lists are joined with a comma, so A and B become "A,B", and an empty list gives an empty
    // string.
    const AnalyticsEvent created = AnalyticsEvents::createLocal({QStringLiteral("A"), QStringLiteral("B")}, {});
    EXPECT_EQ(created.name, QStringLiteral("create_local"));
    EXPECT_EQ(created.parameters.value(QStringLiteral("names")).toString(), QStringLiteral("A,B"));
    EXPECT_EQ(created.parameters.value(QStringLiteral("bundleIds")).toString(), QString());

    const AnalyticsEvent key = AnalyticsEvents::localTranslateKey(QStringLiteral("com.a"), QStringLiteral("App"), 12);
    EXPECT_EQ(key.name, QStringLiteral("local_translate_key"));
    // The exact key list, in sorted order, also shows that the count 12 travels in values and is
    // not a parameter.
    EXPECT_EQ(key.parameters.keys(), QStringList({QStringLiteral("bundleId"), QStringLiteral("name")}));
    EXPECT_EQ(key.values, 12);
    EXPECT_EQ(AnalyticsEvents::localTranslateLanguage({}, {}, 40).values, 40);
    // This event takes no count from its caller and stands for one translation.
    EXPECT_EQ(AnalyticsEvents::localTrabslateValue({}, {}).values, 1);
    EXPECT_EQ(AnalyticsEvents::localTrabslateValue({}, {}).name, QStringLiteral("local_translate_value"));
    EXPECT_EQ(AnalyticsEvents::localTranslateLanguages({}, {}, 1).name, QStringLiteral("local_translate_languages"));
    EXPECT_EQ(AnalyticsEvents::localAddKeyValuePairs().name, QStringLiteral("local_add_keyValuePairs"));
    EXPECT_TRUE(AnalyticsEvents::crash().parameters.isEmpty());
    // The lookup minds upper and lower case: "Name" finds nothing, although the event above has a
    // parameter "name".
    EXPECT_FALSE(analyticsParameterFromRawValue(QStringLiteral("Name")));
    EXPECT_EQ(analyticsParameterFromRawValue(QStringLiteral("bundleIds")), AnalyticsParameter::bundleIds);

    // A common parameter wins over the event's own of the same key.
    const AnalyticsEvent clash{QStringLiteral("x"), {{QStringLiteral("iso"), QStringLiteral("mine")}}};
    const QVariantMap payload = analyticsPayload(clash);
    EXPECT_EQ(payload.value(QStringLiteral("iso")), analyticsCommonParameters().value(QStringLiteral("iso")));
    EXPECT_FALSE(payload.value(QStringLiteral("iso")).toString().isEmpty());
}

TEST(Analytics, NothingLeavesUnlessAllowedAndThenOneRequestPerEvent)
{
    test::FakeHttpServer server;
    server.route("POST", QStringLiteral("/events"), test::FakeHttpScript::json(200, "{}"));
    // The provider gets a function that reads this variable by reference, so changing it later
    // takes effect on the next report without building a new reporter.
    SelfHostedAnalyticsProvider::Settings settings{false, server.url(QStringLiteral("/events")).toString()};
    // Two providers receive the events, yet the request counts below allow one request per event,
    // so the crash reporting one must add none.
    AnalyticsReporter reporter({std::make_shared<CrashReportingAnalyticsProvider>(),
                                std::make_shared<SelfHostedAnalyticsProvider>(net::sharedHttpTransport(), [&] { return settings; })});

    reporter.report(AnalyticsEvents::crash());
    reporter.report(AnalyticsEvents::createLocal({QStringLiteral("Shop")}, {QStringLiteral("com.shop")}));
    // An absence cannot be waited for, so the loop runs for 300 ms to let a stray request show
    // itself.
    test::runFor(300);
    EXPECT_TRUE(server.requests().isEmpty());

    settings.allowed = true;
    // The same two events as before. Four reports but two requests show that events reported while
    // sending was forbidden are dropped, not kept for later.
    reporter.report(AnalyticsEvents::crash());
    reporter.report(AnalyticsEvents::createLocal({QStringLiteral("Shop")}, {QStringLiteral("com.shop")}));
    ASSERT_TRUE(server.waitForRequests(2));
    // The wait above ends at the second request. This extra time would reveal a third.
    test::runFor(100);
    ASSERT_EQ(server.requests().size(), 2);
    QStringList names;
    for (const test::FakeHttpRequest &request : server.requests()) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        names << body.value(u"name").toString();
        EXPECT_TRUE(body.value(u"parameters").toObject().contains(u"iso"));
        if (body.value(u"name").toString() == QStringLiteral("create_local")) {
            EXPECT_EQ(body.value(u"parameters").toObject().value(u"bundleIds").toString(), QStringLiteral("com.shop"));
        }
    }
    // The two requests may arrive in either order, so the names are sorted before they are
    // compared.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("crash"), QStringLiteral("create_local")}));

    // A translate event counts its translations; every other event counts one.
    reporter.report(AnalyticsEvents::localTranslateLanguages(QStringLiteral("com.shop"), QStringLiteral("Shop"), 37));
    ASSERT_TRUE(server.waitForRequests(3));
    // The 37 given to the event leaves as the top-level "count", and no "values" key slips into
    // the parameters.
    const QJsonObject translated = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(translated.value(u"name").toString(), QStringLiteral("local_translate_languages"));
    EXPECT_EQ(translated.value(u"count").toInt(), 37);
    EXPECT_FALSE(translated.value(u"parameters").toObject().contains(u"values"));
    for (const test::FakeHttpRequest &request : server.requests().mid(0, 2))
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value(u"count").toInt(), 1);

    // Allowed, but without an address, or with one that is not https: still nothing.
    settings.url = QStringLiteral("http://analytics.example.com/e");
    reporter.report(AnalyticsEvents::crash());
    settings.url.clear();
    reporter.report(AnalyticsEvents::crash());
    test::runFor(200);
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(CrashReports, AFatalSignalLeavesOneReportThatIsSentOnlyWhenAllowed)
{
    test::TempHome home;
    // Asked for after the temporary home is in place, so the folder lies inside it and the test
    // leaves the real home alone.
    const QString folder = CrashReporter::reportFolder();
    EXPECT_TRUE(folder.startsWith(home.path()));

    // The crash happens in a child process, and the report it writes stays on disk for the parent
    // to read. The child must still die of SIGSEGV itself, so the handler may not swallow the
    // signal or turn it into a normal exit. The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            CrashReporter::install(folder, QStringLiteral("1.7.0"));
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const QStringList reports = CrashReporter::pendingReports(folder);
    ASSERT_EQ(reports.size(), 1);
    // Masking with the group and other bits must leave nothing: the report may be neither read nor
    // written by them.
    EXPECT_EQ(QFile::permissions(reports[0]) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), QFile::Permissions());
    QFile file(reports[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read before sending, because the file is gone after a successful upload and its bytes are
    // compared with the request body.
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("signal: 11 (SIGSEGV)")) << text.toStdString();
    EXPECT_TRUE(text.contains("version: 1.7.0")) << text.toStdString();
    file.close();

    test::FakeHttpServer server;
    server.route("POST", QStringLiteral("/crashes"), test::FakeHttpScript::json(201, "{}"));
    const QString url = server.url(QStringLiteral("/crashes")).toString();
    // Empty means the completion has not run yet, which a plain 0 could not be told apart from
    // "nothing sent".
    std::optional<int> sent;
    // Without permission the call still completes, with a count of 0, and the report stays on disk
    // for a later attempt.
    CrashReporter::sendPending(net::sharedHttpTransport(), folder, {false, url, QStringLiteral("s3cret")},
                               [&](int count) { sent = count; });
    ASSERT_TRUE(test::runUntil([&] { return sent.has_value(); }));
    EXPECT_EQ(*sent, 0);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(CrashReporter::pendingReports(folder).size(), 1);

    // Without the reset the next wait would end at once on the old 0.
    sent.reset();
    // The same report with permission given: it goes out unchanged with the secret in a header,
    // and is deleted once the server has answered 201.
    CrashReporter::sendPending(net::sharedHttpTransport(), folder, {true, url, QStringLiteral("s3cret")},
                               [&](int count) { sent = count; });
    ASSERT_TRUE(test::runUntil([&] { return sent.has_value(); }));
    EXPECT_EQ(*sent, 1);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("X-Crash-Reporting-Secret"), QByteArray("s3cret"));
    EXPECT_EQ(server.requests()[0].body, text);
    EXPECT_TRUE(CrashReporter::pendingReports(folder).isEmpty());
}

} // namespace
} // namespace varnolt
