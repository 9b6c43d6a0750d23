#include "app/crashreporter.h"

#include "app/appsettings.h"
#include "platform/desktop/desktopentry.h"
#include "platform/runtime/queue.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace varnolt {

namespace {

// Everything the handler needs, prepared before any signal can arrive.
char reportPrefix[4096];
char versionLine[128];
constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::atomic_bool handling{false};

// Async-signal-safe helpers: no allocation, no locks, no stdio.
size_t appendText(char *buffer, size_t used, size_t size, const char *text)
{
    while (*text && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = '\0';
    return used;
}

size_t appendNumber(char *buffer, size_t used, size_t size, unsigned long long value, unsigned base = 10)
{
    char digits[32];
    int count = 0;
    do {
        const unsigned digit = unsigned(value % base);
        digits[count++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value && count < 31);
    while (count > 0 && used + 1 < size)
        buffer[used++] = digits[--count];
    buffer[used] = '\0';
    return used;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "signal";
}

void onFatalSignal(int signal, siginfo_t *info, void *)
{
    if (!handling.exchange(true)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        char path[sizeof(reportPrefix) + 64];
        size_t used = appendText(path, 0, sizeof(path), reportPrefix);
        used = appendNumber(path, used, sizeof(path), (unsigned long long)now.tv_sec);
        used = appendText(path, used, sizeof(path), "-");
        used = appendNumber(path, used, sizeof(path), (unsigned long long)getpid());
        appendText(path, used, sizeof(path), ".txt");

        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char report[1024];
            size_t length = appendText(report, 0, sizeof(report), "Varnolt crash report\n");
            length = appendText(report, length, sizeof(report), versionLine);
            length = appendText(report, length, sizeof(report), "signal: ");
            length = appendNumber(report, length, sizeof(report), (unsigned long long)signal);
            length = appendText(report, length, sizeof(report), " (");
            length = appendText(report, length, sizeof(report), signalName(signal));
            length = appendText(report, length, sizeof(report), ")\ncode: ");
            length = appendNumber(report, length, sizeof(report), (unsigned long long)(info ? unsigned(info->si_code) : 0));
            length = appendText(report, length, sizeof(report), "\naddress: 0x");
            length = appendNumber(report, length, sizeof(report), (unsigned long long)(uintptr_t)(info ? info->si_addr : nullptr), 16);
            length = appendText(report, length, sizeof(report), "\ntime: ");
            length = appendNumber(report, length, sizeof(report), (unsigned long long)now.tv_sec);
            length = appendText(report, length, sizeof(report), "\npid: ");
            length = appendNumber(report, length, sizeof(report), (unsigned long long)getpid());
            length = appendText(report, length, sizeof(report), "\n");
            const ssize_t written = write(fd, report, length);
            (void)written;
            close(fd);
        }
    }
    // The signal ends the process as it would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

} // namespace

QString CrashReporter::reportFolder()
{
    return xdgStateHome() + QStringLiteral("/varnolt/crashes");
}

bool CrashReporter::install(const QString &folder, const QString &version)
{
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << QStringLiteral("Crash reports are off: the folder %1 cannot be made.").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray prefix = QFile::encodeName(folder) + "/crash-";
    const QByteArray line = "version: " + version.toUtf8().left(100) + "\n";
    if (size_t(prefix.size()) >= sizeof(reportPrefix) - 64)
        return false;
    std::memcpy(reportPrefix, prefix.constData(), size_t(prefix.size()) + 1);
    std::memcpy(versionLine, line.constData(), size_t(line.size()) + 1);

    // A stack of its own, so that a stack overflow can still be reported.
    static std::unique_ptr<char[]> alternateStack;
    if (!alternateStack) {
        alternateStack = std::make_unique<char[]>(SIGSTKSZ * 4);
        stack_t stack{};
        stack.ss_sp = alternateStack.get();
        stack.ss_size = SIGSTKSZ * 4;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : handledSignals)
        sigaction(signal, &action, nullptr);
    return true;
}

QStringList CrashReporter::pendingReports(const QString &folder)
{
    const QDir dir(folder);
    QStringList reports;
    for (const QString &name : dir.entryList({QStringLiteral("crash-*.txt")}, QDir::Files, QDir::Time | QDir::Reversed))
        reports.append(dir.filePath(name));
    return reports;
}

void CrashReporter::sendPending(net::HttpTransport &transport, const QString &folder, std::function<void(int)> done)
{
    sendPending(transport, folder,
                SendSettings{AppSettings::crashReportsAllowed().value(), AppSettings::crashReportURL().value(),
                             AppSettings::crashReportingSecret().value()},
                std::move(done));
}

void CrashReporter::sendPending(net::HttpTransport &transport, const QString &folder, const SendSettings &settings,
                                std::function<void(int)> done)
{
    const auto finish = [done](int sent) {
        if (done)
            mainQueue().post([done, sent] { done(sent); });
    };
    const QStringList reports = pendingReports(folder);
    if (reports.isEmpty() || !settings.allowed || settings.url.isEmpty())
        return finish(0);
    const QUrl url(settings.url);
    if (!isSecureServiceURL(url)) {
        qWarning().noquote() << QStringLiteral("Crash reports are kept: the crash report address must use https.");
        return finish(0);
    }
    struct Progress {
        int pending;
        int sent = 0;
    };
    auto progress = std::make_shared<Progress>(Progress{int(reports.size())});
    for (const QString &path : reports) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (--progress->pending == 0)
                finish(progress->sent);
            continue;
        }
        net::HttpRequest request;
        request.url = url;
        request.method = "POST";
        request.headers.append({QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")});
        if (!settings.secret.isEmpty())
            request.headers.append({QByteArray("X-Crash-Reporting-Secret"), settings.secret.toUtf8()});
        request.body = file.readAll();
        transport.send(std::move(request), [path, progress, finish](net::HttpResult result) {
            mainQueue().post([path, progress, finish, accepted = result && result->head.statusCode / 100 == 2] {
                if (accepted) {
                    QFile::remove(path);
                    ++progress->sent;
                }
                if (--progress->pending == 0)
                    finish(progress->sent);
            });
        });
    }
}

} // namespace varnolt
