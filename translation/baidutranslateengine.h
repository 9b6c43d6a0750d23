#pragma once

#include "core/storage/keys.h"
#include "platform/net/httptransport.h"
#include "translation/translationengine.h"
#include "translation/webservicesettings.h"

#include <chrono>
#include <functional>

namespace varnolt {

/// Baidu Translate: a batch goes as one signed form, one line per line of its texts, and comes
/// back one translation per line.
class BaiduTranslateEngine final : public TranslationEngine {
public:
    struct Dependencies {
        /// Holds baiduAppId and baiduAppSecret; none: the program's keychain.
        Keychain *keychain = nullptr;
        /// None: the user's settings.
        std::function<TranslateServiceAddresses()> addresses;
        /// None: the process's shared transport.
        net::HttpTransport *transport = nullptr;
        std::chrono::milliseconds idleTimeout{60000};
    };

    BaiduTranslateEngine();
    explicit BaiduTranslateEngine(Dependencies dependencies);

    TranslateEngine kind() const override { return TranslateEngine::baidu; }
    void translate(const TranslateRequest &request, const TaskContext &context, TranslationDone done) override;

    /// A text cut at its line breaks (LF, CRLF or CR): the lines, and each break after them.
    struct Lines {
        QStringList lines;
        QStringList breaks; ///< one fewer than the lines
    };
    static Lines splitLines(const QString &text);
    /// Whether a line is sent: one that is empty or white space only comes back as it was.
    static bool isSent(const QString &line);

private:
    Dependencies m_deps;
};

} // namespace varnolt
