#include "gallery.h"

#include "uikit/forms/formpathview.h"

#include <QVBoxLayout>

namespace varnolt::gallery {

namespace {

QWidget *pathRows()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *root = new FormPathView;
    root->setField(FormPathField::localRootFolderPath);
    root->path = QStringLiteral("/home/用户/文档/项目/非常长的本地化工作区路径/移动应用程序/iOS 客户端/资源");
    root->updatePathState();
    layout->addWidget(root);

    auto *xcode = new FormPathView;
    xcode->setField(FormPathField::xcodeprojFolder);
    xcode->updatePathState();
    layout->addWidget(xcode);

    auto *list = new LocalizePathsView;
    list->inputs = {QStringLiteral("/home/user/App/Resources/en.lproj"),
                    QStringLiteral("/home/user/App/Resources/zh-Hans.lproj")};
    list->reloadInputs();
    list->addInput();
    layout->addWidget(list);
    column->setMinimumWidth(460);
    return column;
}

} // namespace

Section pathsSection()
{
    return {QStringLiteral("paths"), QStringLiteral("Path rows"), [] { return lightAndDark(pathRows); }};
}

} // namespace varnolt::gallery
