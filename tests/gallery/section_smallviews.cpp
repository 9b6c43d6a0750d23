#include "gallery.h"

#include "uikit/colorasset.h"
#include "uikit/layer.h"
#include "uikit/pinning.h"
#include "uikit/scrollviews.h"
#include "uikit/smallviews.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnolt::gallery {

namespace {

QWidget *editableLabels()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    const QStringList texts = sampleTexts();
    for (int i = 0; i < texts.size(); ++i) {
        auto *field = new EditableTextField;
        field->setText(texts[i]);
        field->setMinimumWidth(260);
        layout->addWidget(field);
    }
    // The last one as it looks while being edited: the double click a user would make.
    auto *editing = new EditableTextField;
    editing->setText(texts.join(u'\n'));
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(editing, &doubleClick);
    layout->addWidget(editing);
    layout->addStretch(1);
    return column;
}

QWidget *loadingMask()
{
    auto *panel = new QWidget;
    panel->setFixedSize(220, 110);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("Rows of the table")));
    layout->addWidget(new QPushButton(QStringLiteral("Covered button")));
    auto *mask = new MaskLoading;
    pinEdges(mask, panel);
    mask->setLoading(true);
    return panel;
}

QWidget *centredDocument()
{
    auto *view = new CenterClipView;
    view->setFixedSize(240, 110);
    auto *document = new QLabel(QStringLiteral("Document"));
    document->setAlignment(Qt::AlignCenter);
    document->resize(120, 60);
    setCornerRadius(document, 6);
    setBackColor(document, ColorName::info.dynamicColor());
    view->setDocument(document);
    return view;
}

QWidget *others()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new BoxView;
    box->setFixedSize(80, 24);
    box->setBackgroundColor(ColorName::success.dynamicColor());
    layout->addWidget(box);
    layout->addWidget(new HelpButtonView);
    auto *link = new HyperlinkTextField;
    link->setText(QStringLiteral("<a href=\"#\">A link-like label</a>"));
    layout->addWidget(link);
    auto *text = new StaticTextView;
    text->setPlainText(QStringLiteral("Static text: clicks fall through"));
    text->setFixedSize(200, 44);
    layout->addWidget(text);

    auto *sideways = new DirectionScrollView;
    sideways->setFixedSize(200, 44);
    sideways->setWidget(new QLabel(QStringLiteral("  en  de  fr  ja  zh-Hans  ko  pt-BR  es-419  ar  he  ")));
    layout->addWidget(sideways);

    // A nested scroll view holding rows and a scroll area that hands its wheel turns on.
    auto *nest = new NestScrollView;
    nest->setFixedSize(200, 70);
    auto *rows = new QVBoxLayout(nest->container());
    auto *unscroll = new UnScrollView;
    unscroll->setFixedHeight(30);
    unscroll->setWidget(new QLabel(QStringLiteral("Unscrolled area")));
    rows->addWidget(unscroll);
    for (int i = 1; i <= 6; ++i)
        rows->addWidget(new QLabel(QStringLiteral("Nested row %1").arg(i)));
    layout->addWidget(nest);
    return column;
}

} // namespace

Section smallViewsSection()
{
    return {QStringLiteral("smallviews"), QStringLiteral("Small shared views"), [] {
                auto *section = new QWidget;
                auto *layout = new QGridLayout(section);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setHorizontalSpacing(24);
                layout->addWidget(editableLabels(), 0, 0, 2, 1, Qt::AlignTop);
                layout->addWidget(loadingMask(), 0, 1, Qt::AlignTop);
                layout->addWidget(centredDocument(), 1, 1, Qt::AlignTop);
                layout->addWidget(others(), 0, 2, 2, 1, Qt::AlignTop);
                layout->setColumnStretch(3, 1);
                return section;
            }};
}

} // namespace varnolt::gallery
