#pragma once

#include "translation/translateerror.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace varnolt {

/// The kind of one batch result in the translate bar.
enum class ToolBarTipStyle { success, warn, error };

/// What the bar's progress and result area shows.
enum class ToolBarProgressState { none, loading, done, cancel };

struct ToolBarProgressItem {
    int total = 0;
    int finished = 0;
};

/// One batch result of the translate bar: its target language, the keys it covered and, for a
/// failure, why. Fixed once made; the lists hold shared records, so two equal records stay two
/// entries (and two rows of the popover).
class ToolBarTipItem {
public:
    ToolBarTipItem(ToolBarTipStyle style, QString title, QString desc, std::optional<TranslateErrorCode> code = {})
        : m_style(style), m_title(std::move(title)), m_desc(std::move(desc)), m_code(std::move(code))
    {
    }

    ToolBarTipStyle style() const { return m_style; }
    /// The batch's target language code.
    const QString &title() const { return m_title; }
    /// The batch's one key, or "<n> keys".
    const QString &desc() const { return m_desc; }
    const std::optional<TranslateErrorCode> &code() const { return m_code; }

    /// "desc: message" for a warning or error with a message, else the desc.
    QString text() const;

    friend bool operator==(const ToolBarTipItem &a, const ToolBarTipItem &b)
    {
        return a.m_title == b.m_title && a.m_style == b.m_style && a.m_code == b.m_code && a.m_desc == b.m_desc;
    }

private:
    ToolBarTipStyle m_style;
    QString m_title;
    QString m_desc;
    std::optional<TranslateErrorCode> m_code;
};
size_t qHash(const ToolBarTipItem &item, size_t seed = 0) noexcept;

using ToolBarTipItemPtr = std::shared_ptr<const ToolBarTipItem>;
using ToolBarTipItems = QList<ToolBarTipItemPtr>;

/// Where a failure with `code` is listed: among the warnings or among the errors.
ToolBarTipStyle tipStyle(const TranslateErrorCode &code);

} // namespace varnolt
