#include "translation/ui/toolbartipitem.h"

#include <QHashFunctions>

namespace varnolt {

QString ToolBarTipItem::text() const
{
    if (m_style != ToolBarTipStyle::success && m_code) {
        const QString message = m_code->message();
        // The keys first: a reason never ends in a key the user may read as part of it.
        if (!message.isEmpty())
            return m_desc + QStringLiteral(": ") + message;
    }
    return m_desc;
}

size_t qHash(const ToolBarTipItem &item, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(item.style()));
    seed = combine(seed, item.title());
    seed = combine(seed, item.desc());
    if (!item.code())
        return combine(seed, 0);
    seed = combine(seed, 1);
    return combine(seed, qHash(*item.code()));
}

ToolBarTipStyle tipStyle(const TranslateErrorCode &code)
{
    return code.isWarning() ? ToolBarTipStyle::warn : ToolBarTipStyle::error;
}

} // namespace varnolt
