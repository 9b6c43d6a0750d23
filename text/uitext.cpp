/*
 * Turns a key into the text shown to the user. The key is found by binary search in a generated
 * table; a translated table is asked first, the English default fills any gap, and placeholders
 * are substituted last. Plain texts are kept in one slot per entry and shared by all threads,
 * while texts with an argument are looked up at each call. The static functions forward to one
 * process-wide catalogue, whose language is settled at first use and does not follow a later
 * change.
 */
#include "text/uitext.h"

#include "text/uitext_entries.h"

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QTranslator>

#include <algorithm>
#include <atomic>

namespace varnolt {

namespace {

QStringView keyOf(const TextEntry &entry) { return QStringView(entry.key); }

// Returns the entry's position, or -1. The search needs the entries sorted in the same
// case-sensitive order that the comparison uses; an entry out of order may not be found, and would
// then read as its own key.
int indexOf(QStringView key)
{
    const TextEntry *begin = textdata::entries;
    const TextEntry *end = begin + textdata::entryCount;
    const auto it = std::lower_bound(begin, end, key, [](const TextEntry &entry, QStringView k) {
        return keyOf(entry).compare(k, Qt::CaseSensitive) < 0;
    });
    // lower_bound gives the first entry not less than the key, which for an unknown key is its
    // neighbour or the end, so equality has to be checked.
    if (it == end || keyOf(*it) != key)
        return -1;
    return int(it - begin);
}

// QTranslator is reentrant, not thread-safe: the catalogue may be read from any thread.
class QmTextTable final : public TextTable {
public:
    bool load(const QString &path) { return m_translator.load(path); }

    std::optional<QString> lookup(QStringView key) const override
    {
        // Named so that the bytes outlive the translate call, which takes a plain pointer. The
        // conversion is done before locking, as it needs no shared state.
        const QByteArray source = key.toUtf8();
        QMutexLocker locker(&m_mutex);
        QString text = m_translator.translate("Localizable", source.constData());
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }

private:
    QTranslator m_translator;
    mutable QMutex m_mutex;
};

} // namespace

// Slot i belongs to textdata::entries[i]. text[i] is written only inside once[i], and call_once
// makes that write visible to every thread that returns from it, so reading the text afterwards
// needs no lock.
struct TextCatalogue::Slots {
    std::once_flag once[textdata::entryCount];
    QString text[textdata::entryCount];
    std::atomic<int> plainLookups{0};
};

TextCatalogue::TextCatalogue(std::shared_ptr<const TextTable> table)
    : m_table(std::move(table)), m_slots(std::make_unique<Slots>())
{
}

TextCatalogue::~TextCatalogue() = default;

// Expects a valid index and does not check it. The result is raw: "%@" and "%%" are still in it,
// and the callers substitute them.
QString TextCatalogue::lookup(int index) const
{
    const TextEntry &entry = textdata::entries[index];
    if (m_table) {
        // An empty translation is an unfinished one; a text is never empty.
        if (auto translated = m_table->lookup(keyOf(entry)); translated && !translated->isEmpty())
            return *translated;
    }
    return QStringView(entry.englishDefault).toString();
}

QString TextCatalogue::text(QStringView key) const
{
    const int index = indexOf(key);
    if (index < 0)
        return key.toString();
    std::call_once(m_slots->once[index], [&] {
        // Counts first reads of known entries, also when there is no translated table to ask.
        m_slots->plainLookups.fetch_add(1, std::memory_order_relaxed);
        m_slots->text[index] = UIText::substitute(lookup(index), std::nullopt);
    });
    return m_slots->text[index];
}

QString TextCatalogue::format(QStringView key, const QString &argument) const
{
    const int index = indexOf(key);
    if (index < 0)
        return key.toString();
    return UIText::substitute(lookup(index), argument);
}

QString TextCatalogue::format(QStringView key, const QVariant &argument) const
{
    // A value that QVariant cannot convert to a string gives an empty one, so its "%@" simply
    // disappears.
    return format(key, argument.toString());
}

int TextCatalogue::plainLookupCount() const { return m_slots->plainLookups.load(); }

// One pass over the format, and inserted text is not scanned again: an argument that itself holds
// "%@" or "%%" comes out unchanged. With the argument "A", "100%% of %@" becomes "100% of A".
// Without an argument "%@" stays, and a single "%" at the end is copied.
QString UIText::substitute(const QString &format, const std::optional<QString> &argument)
{
    QString out;
    out.reserve(format.size() + (argument ? argument->size() : 0));
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size()) {
            const QChar next = format.at(i + 1);
            if (next == u'%') {
                out += u'%';
                // Steps over the second "%", so that "%%@" gives a literal "%@" instead of "%"
                // followed by the argument.
                ++i;
                continue;
            }
            if (next == u'@' && argument) {
                out += *argument;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString UIText::text(QStringView key) { return shared().text(key); }

QString UIText::format(QStringView key, const QString &argument) { return shared().format(key, argument); }

QString UIText::format(QStringView key, const QVariant &argument) { return shared().format(key, argument); }

const QList<TextEntry> &UIText::entries()
{
    static const QList<TextEntry> all(textdata::entries, textdata::entries + textdata::entryCount);
    return all;
}

const TextEntry *UIText::entry(QStringView key)
{
    const int index = indexOf(key);
    // Points into the generated table itself; the caller must not free it.
    return index < 0 ? nullptr : &textdata::entries[index];
}

std::optional<QString> UIText::englishDefault(QStringView key)
{
    if (const TextEntry *found = entry(key))
        return QStringView(found->englishDefault).toString();
    return std::nullopt;
}

std::shared_ptr<const TextTable> UIText::tableFromQm(const QString &path)
{
    auto table = std::make_shared<QmTextTable>();
    if (!table->load(path))
        return nullptr;
    return table;
}

std::shared_ptr<const TextTable> UIText::tableForLanguages(const QStringList &uiLanguages, const QString &directory)
{
    // The order of the languages decides. For "de", "en-GB", "fr" without a German table, the
    // search stops at English and "fr" is not tried.
    for (const QString &language : uiLanguages) {
        QString name = language;
        name.replace(u'-', u'_');
        const QString base = name.section(u'_', 0, 0);
        // English is the catalogue's own language: its texts are the defaults.
        if (base.compare(u"en", Qt::CaseInsensitive) == 0 || base.compare(u"C", Qt::CaseSensitive) == 0)
            return nullptr;
        QStringList candidates{name};
        // "zh_Hans_CN" tries "zh_Hans" before "zh"; a region or script falls back to the language.
        for (qsizetype cut = name.lastIndexOf(u'_'); cut > 0; cut = name.lastIndexOf(u'_', cut - 1))
            candidates.append(name.left(cut));
        for (const QString &candidate : candidates) {
            const QString path = directory + QStringLiteral("/Localizable_") + candidate + QStringLiteral(".qm");
            // A file that exists but does not load is passed over, and the next, less specific
            // name gets its turn.
            if (QFile::exists(path)) {
                if (auto table = tableFromQm(path))
                    return table;
            }
        }
    }
    return nullptr;
}

const TextCatalogue &UIText::shared()
{
    // Built at the first read of any entry and kept for the whole run.
    static const TextCatalogue catalogue(tableForLanguages(QLocale::system().uiLanguages()));
    return catalogue;
}

} // namespace varnolt
