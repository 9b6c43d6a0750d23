/*
 * Builds widget trees from Designer files and keeps track of what each load created. loadFile
 * resets the per-load records, notes the file name in a list shared by the loaders of this thread,
 * then hands the file to QUiLoader, which calls back the create overrides. Those try the
 * registry's factories first for widgets, fall back to Qt, and record the results by name. The
 * registry must therefore hold a class before a file naming it is loaded.
 */
#include "platform/ui/uifileloader.h"

#include "platform/runtime/queue.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QWidget>

namespace varnolt {

namespace {

// Files being loaded on this thread, innermost last: a nested view loads its own file while its
// container's file is still loading.
thread_local QStringList filesLoading;

} // namespace

QString unqualifiedClassName(const QMetaObject &metaObject)
{
    const QString name = QString::fromLatin1(metaObject.className());
    // Finds the second colon of the last "::", so the bare name starts one past it; -1 means there
    // is no namespace to cut.
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

void UiWidgetRegistry::add(const QString &className, Factory factory)
{
    m_factories.insert(className, std::move(factory));
}

const UiWidgetRegistry::Factory *UiWidgetRegistry::find(const QString &className) const
{
    auto it = m_factories.constFind(className);
    // The pointer leads into the hash, so a later add() may leave it dangling.
    return it == m_factories.constEnd() ? nullptr : &it.value();
}

QStringList UiWidgetRegistry::classNames() const
{
    QStringList names = m_factories.keys();
    names.sort();
    return names;
}

// The registry is held by reference and has to outlive the loader.
UiFileLoader::UiFileLoader(const UiWidgetRegistry &registry, QObject *parent)
    : QUiLoader(parent), m_registry(registry)
{
}

QWidget *UiFileLoader::loadFile(const QString &path, QWidget *parent)
{
    // Cleared before the open, so that a failed load does not leave the previous load's objects on
    // offer.
    m_objects.clear();
    m_widgets.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    m_fileName = QFileInfo(path).fileName();
    // Only the bare file name is compared: files of the same name in different directories count
    // as one.
    if (filesLoading.contains(m_fileName))
        fatalError(m_fileName + QStringLiteral(" is loaded again while it loads"));
    filesLoading.append(m_fileName);
    // Calls the overrides below, which read m_fileName and filesLoading, so both must be set by
    // now.
    QWidget *top = load(&file, parent);
    filesLoading.removeLast();
    return top;
}

QWidget *UiFileLoader::createWidget(const QString &className, QWidget *parent, const QString &name)
{
    QWidget *widget = nullptr;
    if (const UiWidgetRegistry::Factory *factory = m_registry.find(className)) {
        // Caught here rather than in loadFile so that the message names the class at fault.
        if (filesLoading.contains(className + QStringLiteral(".ui"))) {
            fatalError(m_fileName + QStringLiteral(" contains a ") + className + QStringLiteral(", which loads ")
                       + className + QStringLiteral(".ui again"));
        }
        widget = (*factory)(parent);
    } else {
        // If a file promotes a QWidget to an unregistered "BoxView", this returns a plain QWidget,
        // and the name comparison below catches it.
        widget = QUiLoader::createWidget(className, parent, name);
        // "Line" is Designer's name for a QFrame drawn as a line.
        if (widget && className != QLatin1String("Line") && unqualifiedClassName(*widget->metaObject()) != className) {
            fatalError(m_fileName + QStringLiteral(" uses the class ") + className
                       + QStringLiteral(", which is not registered with the UI-file loader"));
        }
    }
    if (!widget)
        fatalError(m_fileName + QStringLiteral(" uses the unknown class ") + className);
    // A factory receives only the parent, so the name is set here.
    widget->setObjectName(name);
    remember(widget, name);
    m_widgets.append(widget);
    return widget;
}

QLayout *UiFileLoader::createLayout(const QString &className, QObject *parent, const QString &name)
{
    QLayout *layout = QUiLoader::createLayout(className, parent, name);
    remember(layout, name);
    return layout;
}

QActionGroup *UiFileLoader::createActionGroup(QObject *parent, const QString &name)
{
    QActionGroup *group = QUiLoader::createActionGroup(parent, name);
    remember(group, name);
    return group;
}

QAction *UiFileLoader::createAction(QObject *parent, const QString &name)
{
    QAction *action = QUiLoader::createAction(parent, name);
    remember(action, name);
    return action;
}

void UiFileLoader::remember(QObject *object, const QString &name)
{
    // Unnamed objects would all share one key. With a repeated name the later object replaces the
    // earlier one.
    if (object && !name.isEmpty())
        m_objects.insert(name, object);
}

} // namespace varnolt
