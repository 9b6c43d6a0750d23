/*
 * Loads a view's Designer file from the resources, pins the result over the owner widget and then
 * applies the layer properties set in it. The file's named objects are kept as weak pointers, so
 * outlets can be found only after loading, and asking for a missing one ends the program.
 */
#include "uikit/nibloadable.h"

#include "platform/runtime/queue.h"
#include "platform/ui/uifileloader.h"
#include "uikit/layer.h"
#include "uikit/pinning.h"

#include <QFile>

namespace varnolt {

UiWidgetRegistry &uiWidgetRegistry()
{
    // The kit's classes register inside the initializer, so they are present before a caller can
    // add others.
    static UiWidgetRegistry registry = [] {
        UiWidgetRegistry kit;
        registerUiKitWidgets(kit);
        return kit;
    }();
    return registry;
}

NibLoadable::NibLoadable(QWidget *owner) : m_owner(owner) {}

NibLoadable::~NibLoadable() = default;

QString NibLoadable::nibName() const
{
    return unqualifiedClassName(*m_owner->metaObject());
}

QWidget *NibLoadable::loadFromNib()
{
    const QString path = QStringLiteral(":/ui/") + nibName() + QStringLiteral(".ui");
    if (!QFile::exists(path))
        return nullptr;
    UiFileLoader loader(uiWidgetRegistry());
    QWidget *content = loader.loadFile(path, m_owner);
    m_outlets = loader.objects();
    if (!content)
        return nullptr;
    pinEdges(content, m_owner);
    for (const QPointer<QWidget> &widget : loader.widgets()) {
        if (widget)
            applyLayerProperties(widget);
    }
    return content;
}

QObject *NibLoadable::findOutlet(const QString &name) const
{
    return m_outlets.value(name);
}

void NibLoadable::missingOutlet(const QString &typeName, const QString &name) const
{
    // "varnolt::BoxView" has its last colon at 8 and gives "BoxView"; "QLabel" has none and is
    // used whole.
    const qsizetype colon = typeName.lastIndexOf(u':');
    fatalError(nibName() + QStringLiteral(".ui has no ") + (colon < 0 ? typeName : typeName.mid(colon + 1))
               + QStringLiteral(" named \"") + name + QStringLiteral("\""));
}

} // namespace varnolt
