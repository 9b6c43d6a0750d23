/*
 * Builds a column with highlighted code under both palettes, two drop wells and a tab panel.
 * Building is not instant: codeViews() runs an event loop of its own until the code is shown or a
 * time limit passes, so that a screenshot taken straight afterwards has content. The drop wells
 * and the tab panel are put into their state directly, without user input.
 */
#include "gallery.h"

#include "uikit/codeview.h"
#include "uikit/dropimageview.h"
#include "uikit/imageassets.h"
#include "uikit/tabpanelview.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QTextEdit>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace varnolt::gallery {

namespace {

// Mixes directives, line and nested comments, an attribute, a number and a string with
// interpolation, to give the highlighter varied input.
const char16_t swiftSample[] = u"import SwiftUI\n\n#if DEBUG\n// Counts greetings /* nested */\n"
                               u"struct Greeter: View {\n    @State private var count = 42\n"
                               u"    var body: some View {\n        Text(\"Hello \\(count) times\")\n"
                               u"            .foregroundColor(.accentColor)\n    }\n}\n#endif\n";

QWidget *codeViews()
{
    QWidget *pair = lightAndDark([] {
        auto *view = new CodeView;
        view->setMinimumSize(380, 250);
        view->code = QString::fromUtf16(swiftSample);
        return view;
    });
    // Coloured once they sit under their palettes; a grab taken right away must show the code.
    const QList<CodeView *> views = pair->findChildren<CodeView *>();
    for (CodeView *view : views)
        view->highlight(view->code);
    QEventLoop loop;
    // Upper limit of three seconds: if a view never reports, the page is still returned, as far as
    // it has got.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    // The views may finish at different times, so each signal checks all of them and only the last
    // one ends the wait. With the loop as context, the connections end when it is destroyed, so
    // the lambda cannot use it afterwards.
    for (CodeView *view : views)
        QObject::connect(view, &CodeView::highlighted, &loop, [&loop, views] {
            if (std::all_of(views.begin(), views.end(),
                            [](CodeView *v) { return v->codeTextView()->toPlainText() == v->code; }))
                loop.quit();
        });
    loop.exec();
    return pair;
}

QWidget *dropWells()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *empty = new DropImageView;
    empty->setText(QStringLiteral("Drop an image"));
    empty->setFixedSize(140, 90);
    layout->addWidget(empty);
    // One as it looks while an image hovers over it.
    auto *hovered = new DropImageView;
    hovered->setText(QStringLiteral("Drop an image"));
    hovered->setFixedSize(140, 90);
    // The event stores only a pointer to its data; being static, the data outlives this function,
    // and each build sets its image again.
    static QMimeData hoveringImage;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    hoveringImage.setImageData(image);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &hoveringImage, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the event at once, without a real drag. No leave or drop event is sent
    // after it.
    QCoreApplication::sendEvent(hovered, &enter);
    layout->addWidget(hovered);
    layout->addStretch(1);
    return row;
}

QWidget *tabPanel()
{
    auto *panel = new TabPanelView;
    panel->setEnableScroll(true);
    panel->setFixedSize(300, 120);
    QList<std::shared_ptr<const TabPanelItem>> items;
    for (const char16_t *name : {u"icon-error", u"sidebar.left", u"icon-error"}) {
        // Numbered before the item is appended, so the tabs read "Tab 1" to "Tab 3".
        auto *content = new QLabel(QStringLiteral("Tab %1").arg(items.size() + 1));
        content->setAlignment(Qt::AlignCenter);
        items.append(std::make_shared<TabPanelItem>(imageAsset(name), imageAsset(name), content));
    }
    panel->applyItems(items);
    // Set after the items are applied, as index 1, the tab with "Tab 2", does not exist before.
    panel->setCurrentIndex(1);
    return panel;
}

QWidget *makeCodeViewsSection()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(codeViews());
    layout->addWidget(dropWells());
    layout->addWidget(tabPanel());
    return column;
}

} // namespace

Section codeViewsSection()
{
    return {QStringLiteral("codeviews"), QStringLiteral("Code view, drop well and tab panel"),
            makeCodeViewsSection};
}

} // namespace varnolt::gallery
