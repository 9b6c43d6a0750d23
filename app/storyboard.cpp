#include "app/storyboard.h"

#include "platform/runtime/queue.h"
#include "platform/ui/uifileloader.h"
#include "uikit/nibloadable.h"

#include <QFile>

namespace varnolt {

void StoryboardScene::missingOutlet(const QString &scene, const QString &name)
{
    fatalError(QStringLiteral("Storyboard scene %1 has no outlet named \"%2\"").arg(scene, name));
}

QWidget *Storyboard::instantiateController(const QString &identifier, QWidget *parent) const
{
    // ".scene.ui": the scene's controller is often of the class the identifier names, and a file
    // named after a class is that class's own view file to the loader.
    const QString path = QStringLiteral(":/ui/%1/%2.scene.ui").arg(m_name, identifier);
    if (!QFile::exists(path))
        fatalError(QStringLiteral("Storyboard \"%1\" has no controller with identifier \"%2\"").arg(m_name, identifier));
    UiFileLoader loader(uiWidgetRegistry());
    QWidget *root = loader.loadFile(path, parent);
    if (!root)
        fatalError(QStringLiteral("Storyboard \"%1\": scene \"%2\" holds no widget").arg(m_name, identifier));
    // Children were made after their parents: the reverse order tells inner controllers first.
    const QList<QPointer<QWidget>> made = loader.widgets();
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        if (auto *scene = dynamic_cast<StoryboardScene *>(it->data()))
            scene->awakeFromStoryboard(loader.objects());
    return root;
}

} // namespace varnolt
