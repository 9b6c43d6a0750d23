#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace varnolt {

/// The objects one scene file made, by object name.
using SceneObjects = QHash<QString, QPointer<QObject>>;

/// A controller made by a storyboard scene: told once its whole scene is built, children first,
/// so that it can take its outlets (`viewDidLoad` / `windowDidLoad`).
class StoryboardScene {
public:
    virtual ~StoryboardScene() = default;
    virtual void awakeFromStoryboard(const SceneObjects &objects) = 0;

    /// The object of `objects` named `name` as a `T`; a missing one is a broken build and stops
    /// the program, naming the scene and the outlet.
    template <typename T>
    static T *outlet(const SceneObjects &objects, const QString &scene, const QString &name)
    {
        if (T *object = qobject_cast<T *>(objects.value(name).data()))
            return object;
        missingOutlet(scene, name);
    }

private:
    [[noreturn]] static void missingOutlet(const QString &scene, const QString &name);
};

/// A storyboard: a folder of Designer files ":/ui/<Name>/<Identifier>.scene.ui", one scene each.
class Storyboard {
public:
    explicit Storyboard(QString name) : m_name(std::move(name)) {}
    /// Storyboard "Main".
    static Storyboard main() { return Storyboard(QStringLiteral("Main")); }

    QString name() const { return m_name; }

    /// Builds the scene `identifier` and tells its controllers they were loaded. A missing
    /// scene is a broken build and stops the program.
    QWidget *instantiateController(const QString &identifier, QWidget *parent = nullptr) const;

private:
    QString m_name;
};

} // namespace varnolt
