#include "gallery.h"

#include <QLabel>
#include <QVBoxLayout>

namespace varnolt::gallery {

Section textSection()
{
    return {QStringLiteral("text"), QStringLiteral("Sample texts"), [] {
                auto *section = new QWidget;
                auto *layout = new QVBoxLayout(section);
                layout->setContentsMargins(0, 0, 0, 0);
                for (const QString &text : sampleTexts())
                    layout->addWidget(new QLabel(text));
                return section;
            }};
}

} // namespace varnolt::gallery
