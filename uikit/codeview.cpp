/*
 * Colours Swift source on a worker thread and puts the result into a read-only text view.
 * CodeView::highlight fixes the theme and a request number, then starts a thread that runs the
 * highlighter and posts its result to the main queue, where apply fills the document.
 * m_lastRequest is changed in highlight and compared in the posted call, without a lock, so
 * highlight belongs on the main thread. Colours are set as formats on the block layouts, which
 * leaves the document's text and character formats alone.
 */
#include "uikit/codeview.h"

#include "uikit/colorasset.h"
#include "uikit/layer.h"

#include "platform/runtime/queue.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace varnolt {

namespace {

QColor rgb(int r, int g, int b, qreal alpha = 1.0)
{
    QColor color = QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f);
    color.setAlphaF(float(alpha));
    return color;
}

CodeTheme theme(const QFont &font, QColor plain, QColor background, std::array<QColor, 9> colors)
{
    using K = SwiftTokenKind;
    // Position links this list to the colours passed in: the first is for keywords, the sixth for
    // comments. A new token kind needs an entry here and a colour in both themes, or
    // highlightSwift's at() throws when it meets one.
    const K kinds[] = {K::keyword, K::string, K::type, K::call, K::number, K::comment, K::property, K::dotAccess,
                       K::preprocessing};
    CodeTheme result{font, plain, background, {}};
    for (int i = 0; i < 9; ++i)
        result.tokenColors[kinds[i]] = colors[size_t(i)];
    return result;
}

} // namespace

CodeTheme darkCodeTheme(const QFont &font)
{
    // The background has alpha 0, here and in the light theme, so the text view lets through what
    // is behind it.
    return theme(font, rgb(0xFF, 0xFF, 0xFF, 0.85), rgb(0x1F, 0x1F, 0x24, 0),
                 {rgb(0xFC, 0x5F, 0xA3), rgb(0xFC, 0x6A, 0x5D), rgb(0xD0, 0xA8, 0xFF), rgb(0x67, 0xB7, 0xA4),
                  rgb(0xD0, 0xBF, 0x69), rgb(0x6C, 0x79, 0x86), rgb(0x67, 0xB7, 0xA4), rgb(0x9E, 0xF1, 0xDD),
                  rgb(0xFD, 0x8F, 0x3F)});
}

CodeTheme lightCodeTheme(const QFont &font)
{
    return theme(font, rgb(0, 0, 0), rgb(0xFF, 0xFF, 0xFF, 0),
                 {rgb(0x9B, 0x23, 0x93), rgb(0xC4, 0x1A, 0x16), rgb(0x39, 0x00, 0xA0), rgb(0x32, 0x6D, 0x74),
                  rgb(0x1C, 0x00, 0xCF), rgb(0x5D, 0x6C, 0x79), rgb(0x32, 0x6D, 0x74), rgb(0x1C, 0x46, 0x4A),
                  rgb(0x64, 0x38, 0x20)});
}

bool hasEqualAdvances(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal narrow = metrics.horizontalAdvance(QLatin1Char('i'));
    // A font without usable metrics could report 0 for both letters, which would compare as equal;
    // requiring a positive width rejects it.
    return narrow > 0 && qFuzzyCompare(narrow, metrics.horizontalAdvance(QLatin1Char('W')));
}

QFont codeFont()
{
    // The system's fixed font when its letters really are of one width; fontconfig may answer
    // with a proportional family, and Qt's fixed-pitch flag is wrong both ways, so the letters'
    // advances decide. DejaVu Sans Mono comes with the program's packages.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(13);
    if (hasEqualAdvances(font))
        return font;
    static const char *const families[] = {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "monospace"};
    // Qt substitutes another font for a family that is not installed, so each candidate is
    // measured too. The first that passes wins.
    for (const char *family : families) {
        QFont candidate(QString::fromLatin1(family));
        candidate.setStyleHint(QFont::TypeWriter);
        candidate.setPointSizeF(13);
        if (hasEqualAdvances(candidate))
            return candidate;
    }
    // No candidate had equal advances: the system font is returned after all, with hints that ask
    // for a fixed-pitch match.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

HighlightedCode highlightSwift(const QString &source, const CodeTheme &theme)
{
    HighlightedCode result{source, theme, {}};
    const std::vector<SwiftToken> tokens = tokenizeSwift(source);
    result.ranges.reserve(qsizetype(tokens.size()));
    for (const SwiftToken &token : tokens) {
        QTextCharFormat format;
        format.setForeground(theme.tokenColors.at(token.kind));
        result.ranges.append({token.start, token.length, format});
    }
    return result;
}

CodeView::CodeView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    // The five pointers are used later without a null check, so the nib has to supply a widget of
    // the right type under each of these names.
    m_redView = outlet<QWidget>(QStringLiteral("redView"));
    m_yellowView = outlet<QWidget>(QStringLiteral("yellowView"));
    m_greenView = outlet<QWidget>(QStringLiteral("greenView"));
    m_codeTextView = outlet<QTextEdit>(QStringLiteral("codeTextView"));
    m_indicator = outlet<QProgressBar>(QStringLiteral("indicator"));
    for (QWidget *dot : {m_redView, m_yellowView, m_greenView})
        setCornerRadius(dot, 6);
    m_codeTextView->setReadOnly(true);
    m_codeTextView->document()->setDocumentMargin(8);
}

void CodeView::refreshHighlighting()
{
    // `code` is read when the timer fires, so a value assigned after this call in the same turn is
    // the one coloured. With `this` as context the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { highlight(code); });
}

void CodeView::highlight(const QString &source)
{
    // Resolved before the thread starts, because the palette may only be read on the main thread.
    // The worker gets copies.
    const CodeTheme theme = isDarkMode(this) ? darkCodeTheme(codeFont()) : lightCodeTheme(codeFont());
    // With requests 4 and 5 both running, m_lastRequest is 5, so the result of 4 is dropped
    // whenever it arrives.
    const quint64 request = ++m_lastRequest;
    QPointer<CodeView> view(this);
    // The worker runs its own copy, so replacing the highlighter or destroying the view does not
    // disturb a run in progress. The guarded `view` is looked at only on the main queue.
    Highlighter highlighter = m_highlighter;
    QThread *thread = QThread::create([=] {
        HighlightedCode result = highlighter(source, theme);
        mainQueue().post([view, request, result = std::move(result)] {
            // An older request that finished late must not replace newer text.
            if (view && request == view->m_lastRequest)
                view->apply(result);
        });
    });
    // 40 MiB (40 * 1024 * 1024 bytes). It has no effect on a running thread, so it is set before
    // start().
    thread->setStackSize(threadStackSize);
    // The thread deletes itself once finished, which also turns m_thread null. The view neither
    // owns it nor waits for it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_thread = thread;
    thread->start();
}

void CodeView::prepareForReuse()
{
    // This only sets a flag that the running code would have to check. m_lastRequest stays the
    // same, so the result still passes the request test.
    if (m_thread)
        m_thread->requestInterruption();
}

void CodeView::apply(const HighlightedCode &result)
{
    QTextDocument *document = m_codeTextView->document();
    document->setDefaultFont(result.theme.font);
    document->setPlainText(result.text);
    QTextCharFormat plain;
    plain.setFont(result.theme.font);
    plain.setForeground(result.theme.plainText);
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    // setPlainText may keep an earlier character format, so the whole text is reset to the plain
    // colour before the tokens are laid over it.
    all.setCharFormat(plain);
    QPalette palette = m_codeTextView->palette();
    palette.setColor(QPalette::Base, result.theme.background);
    m_codeTextView->setPalette(palette);
    // Token formats go on each block's layout, one call per block.
    auto range = result.ranges.cbegin();
    for (QTextBlock block = document->begin(); block.isValid() && range != result.ranges.cend();
         block = block.next()) {
        const int blockStart = block.position();
        const int blockEnd = blockStart + block.length();
        QList<QTextLayout::FormatRange> formats;
        while (range != result.ranges.cend() && range->start < blockEnd) {
            // Clips the token to this block. If the block covers positions 0 to 4, a token at 2 of
            // length 5 gives two characters at offset 2 here; it is not passed over yet, and the
            // next block, starting at 4, gets the other three at offset 0.
            const int start = std::max(range->start, blockStart);
            const int end = std::min(range->start + range->length, blockEnd);
            if (end > start)
                formats.append({start - blockStart, end - start, range->format});
            if (range->start + range->length > blockEnd)
                break; // continues in the next block
            ++range;
        }
        block.layout()->setFormats(formats);
    }
    // Formats set directly on a layout do not notify the document, so it is told to lay out and
    // repaint everything.
    document->markContentsDirty(0, document->characterCount());
    m_codeTextView->moveCursor(QTextCursor::Start); // new text is read from its top
    // QProgressBar shows a busy animation while its range is 0 to 0; a real range ends that before
    // it is hidden.
    m_indicator->setRange(0, 1);
    m_indicator->hide();
    emit highlighted();
}

void CodeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isAppearanceChange(event))
        refreshHighlighting();
}

} // namespace varnolt
