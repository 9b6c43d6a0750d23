/*
 * Builds the content of the what's-new window, remembers in the user's settings which versions
 * were presented, and lays out the modal dialog. makeIfNeeded ties these together: it asks the
 * store, records the version and only then makes the window. The window keeps the content as a
 * member because the dismissal callback in it runs long after the constructor has returned.
 */
#include "app/whatsnew.h"

#include "core/usersettings.h"
#include "text/uitext.h"
#include "uikit/imageassets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnolt {

WhatsNew WhatsNew::current(std::function<void()> onDismiss)
{
    WhatsNew whatsNew;
    whatsNew.version = QStringLiteral("1.7.0");
    whatsNew.title = UIText::text(u"whats_new");
    whatsNew.features = {{QStringLiteral("star.fill"), QColor(0xFF, 0xCC, 0x00),
                          UIText::text(u"version_feature1_title"), UIText::text(u"version_feature1_subtitle")}};
    whatsNew.primaryTitle = UIText::text(u"continue");
    whatsNew.primaryBackground = QColor(0x00, 0x7A, 0xFF);
    whatsNew.primaryForeground = Qt::white;
    whatsNew.onDismiss = std::move(onDismiss);
    return whatsNew;
}

QString WhatsNewVersionStore::key(const QString &version)
{
    return QStringLiteral("whatsNewPresented.") + version;
}

bool WhatsNewVersionStore::hasPresented(const QString &version) const
{
    // A missing key reads as an empty text, which differs from a version such as "1.7.0", so a
    // version with no record counts as not presented.
    return makeUserDefaults()->value(key(version)).toString() == version;
}

void WhatsNewVersionStore::setPresented(const QString &version)
{
    const auto settings = makeUserDefaults();
    settings->setValue(key(version), version);
    // Writes the record out now instead of at a later flush, so that it outlives a program that
    // ends soon after.
    settings->sync();
}

WhatsNewWindow::WhatsNewWindow(WhatsNew whatsNew, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint), m_whatsNew(std::move(whatsNew))
{
    setObjectName(QStringLiteral("WhatsNewWindow"));
    setFixedSize(800, 600);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(64, 56, 64, 40);
    layout->setSpacing(28);

    // From here on the content is read from m_whatsNew: the parameter was moved from in the
    // initialiser list.
    auto *title = new QLabel(m_whatsNew.title, this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = title->font();
    // Scales the default font instead of fixing a size: 10 points become 26.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(12);

    for (const WhatsNewFeature &feature : m_whatsNew.features) {
        auto *row = new QHBoxLayout;
        row->setSpacing(20);
        auto *image = new QLabel(this);
        image->setPixmap(tinted(imageAsset(QStringView(feature.image)), feature.imageColor).pixmap(QSize(40, 40)));
        image->setAlignment(Qt::AlignTop);
        row->addWidget(image);
        auto *texts = new QVBoxLayout;
        auto *featureTitle = new QLabel(feature.title, this);
        QFont bold = featureTitle->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.2);
        featureTitle->setFont(bold);
        auto *subtitle = new QLabel(feature.subtitle, this);
        subtitle->setWordWrap(true);
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(featureTitle);
        texts->addWidget(subtitle);
        // The stretch of 1 gives the texts the width the image leaves, in which the subtitle
        // wraps.
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
    layout->addStretch(1);

    auto *button = new QPushButton(m_whatsNew.primaryTitle, this);
    button->setObjectName(QStringLiteral("continueButton"));
    button->setMinimumHeight(44);
    // name() writes the colours as "#rrggbb", here "#007aff" on the background and "#ffffff" for
    // the text.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                         " font-weight: bold; padding: 8px 24px; }")
                              .arg(m_whatsNew.primaryBackground.name(), m_whatsNew.primaryForeground.name()));
    button->setDefault(true);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    // The button and the window's close button both end the presentation.
    connect(this, &QDialog::finished, this, [this] {
        // Escape arrives here too, through reject(). Merely hiding or deleting the window does not
        // emit finished, so the callback does not run then.
        if (m_whatsNew.onDismiss)
            m_whatsNew.onDismiss();
    });
}

// Returns null for a version already presented, and onDismiss is then not called, so a caller that
// continues from the callback must handle null itself. The window belongs to `parent`, or to the
// caller when that is null; closing it does not delete it.
WhatsNewWindow *WhatsNewWindow::makeIfNeeded(WhatsNew whatsNew, WhatsNewVersionStore &store, QWidget *parent)
{
    if (store.hasPresented(whatsNew.version))
        return nullptr;
    store.setPresented(whatsNew.version);
    return new WhatsNewWindow(std::move(whatsNew), parent);
}

} // namespace varnolt
