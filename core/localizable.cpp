#include "core/localizable.h"

#include "core/utilities.h"

#include "core/extraskeys.h"
#include "core/identity.h"
#include "platform/fs/files.h"
#include "platform/runtime/memory.h"

#include <QHashFunctions>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace varnolt {

QUuid newIdentity()
{
    // SplitMix64 over a per-thread state seeded once from the system: distinct states give
    // distinct outputs, so one thread never repeats itself, and threads start far apart.
    thread_local quint64 state = QRandomGenerator::system()->generate64();
    auto next = [] {
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    const quint64 high = next();
    const quint64 low = next();
    std::array<uchar, 8> tail{};
    for (size_t i = 0; i < tail.size(); ++i)
        tail[i] = uchar(low >> (56 - 8 * i));
    tail[0] = uchar((tail[0] & 0x3F) | 0x80); // the RFC 4122 variant
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0FFF) | 0x4000), tail[0], tail[1],
                 tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
}

std::optional<LocalizableStatus> localizableStatusFromRawValue(int raw)
{
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return static_cast<LocalizableStatus>(raw);
}

const QList<LocalizableStatus> &allLocalizableStatuses()
{
    static const QList<LocalizableStatus> statuses = {
        LocalizableStatus::ready,       LocalizableStatus::unloaded, LocalizableStatus::unlocalized,
        LocalizableStatus::loading,     LocalizableStatus::translating, LocalizableStatus::saving,
    };
    return statuses;
}

File::File(QString uuid, FileType type, Language language, QString path, QString projectPath,
           Extras extras)
    : uuid(std::move(uuid)),
      type(type),
      language(language),
      path(std::move(path)),
      projectPath(std::move(projectPath)),
      extras(std::move(extras))
{
}

size_t qHash(const File &file, size_t seed) noexcept
{
    return qHash(file.uuid, seed);
}

FileLineValue::FileLineValue(Language language, QString value, std::optional<QString> variableName,
                             std::optional<int> originalIndex, Extras extras)
    : uuid(newIdentity()),
      value(std::move(value)),
      variableName(std::move(variableName)),
      extras(std::move(extras)),
      originalIndex(originalIndex),
      language(language)
{
}

// A large group holds one cell per key and language: keep it at nine words.
static_assert(sizeof(void *) != 8 || sizeof(FileLineValue) <= 72);

size_t qHash(const FileLineValue &value, size_t seed) noexcept
{
    return qHash(value.uuid, seed);
}

QList<FileValueSetPtr> deepCopy(const QList<FileValueSetPtr> &rows)
{
    // The copied rows side by side in one block and their cells in another, each shared as owner
    // by all it holds: a large group's copy costs two allocations instead of one per cell, and
    // is as quick to free.
    qsizetype cells = 0;
    for (const FileValueSetPtr &row : rows)
        cells += row->values.size();
    auto rowBlock = std::make_shared<std::vector<FileValueSet>>();
    auto cellBlock = std::make_shared<std::vector<FileLineValue>>();
    rowBlock->reserve(size_t(rows.size()));
    cellBlock->reserve(size_t(cells));
    QList<FileValueSetPtr> copy;
    copy.reserve(rows.size());
    for (const FileValueSetPtr &row : rows) {
        FileValueSet &rowCopy = rowBlock->emplace_back(*row);
        for (FileLineValuePtr &value : rowCopy.values)
            value = FileLineValuePtr(cellBlock, &cellBlock->emplace_back(*value));
        copy.append(FileValueSetPtr(rowBlock, &rowCopy));
    }
    return copy;
}

FileLineValuePtr valueFor(const QList<FileLineValuePtr> &values, Language language)
{
    for (const FileLineValuePtr &value : values) {
        if (value->language == language)
            return value;
    }
    return nullptr;
}

FileValueSet::FileValueSet(QString key) : uuid(newIdentity()), key(std::move(key)) {}

void FileValueSet::setValue(const QString &text, Language language)
{
    if (const FileLineValuePtr existing = valueFor(values, language)) {
        existing->value = text;
        return;
    }
    values.append(std::make_shared<FileLineValue>(language, text, std::nullopt, std::nullopt,
                                                  extras));
}

QList<Language> FileValueSet::languages() const
{
    QList<Language> result;
    for (const FileLineValuePtr &value : values) {
        if (!result.contains(value->language))
            result.append(value->language);
    }
    return result;
}

size_t qHash(const FileValueSet &row, size_t seed) noexcept
{
    return qHash(row.uuid, seed);
}

FileGroup::FileGroup(QString name, QString parentName, QList<FilePtr> files,
                     LocalizableStatus status, bool isAutoLoaded, std::optional<QString> localPath)
    : uuid(QUuid::createUuid()),
      name(std::move(name)),
      parentName(std::move(parentName)),
      files(std::move(files)),
      status(status),
      localPath(std::move(localPath)),
      isAutoLoaded(isAutoLoaded)
{
}

FilePtr FileGroup::file(Language language) const
{
    for (const FilePtr &candidate : files) {
        if (candidate->language == language)
            return candidate;
    }
    return nullptr;
}

QList<Language> FileGroup::languages() const
{
    QList<Language> result;
    for (const FilePtr &candidate : files) {
        if (!result.contains(candidate->language))
            result.append(candidate->language);
    }
    // Language ordering is code-text order, which already puts "Base" first: capitals sort
    // before small letters and every other code starts with a small letter.
    std::sort(result.begin(), result.end());
    if (const qsizetype base = result.indexOf(Language::base()); base > 0) {
        result.removeAt(base);
        result.prepend(Language::base());
    }
    return result;
}

QList<FileValueSetPtr> FileGroup::untranslatedValueSets(Language language) const
{
    QList<FileValueSetPtr> result;
    for (const FileValueSetPtr &row : valueSets) {
        const FileLineValuePtr value = valueFor(row->values, language);
        if (!value || value->value.isEmpty())
            result.append(row);
    }
    return result;
}

FileType FileGroup::fileType() const
{
    const FileType order[] = {
        FileType::storyboard, FileType::xib,  FileType::config, FileType::xcstrings,
        FileType::json,       FileType::xml,  FileType::plist,  FileType::intentdefinition,
    };
    for (const FileType type : order) {
        for (const FilePtr &candidate : files) {
            if (candidate->type == type)
                return type;
        }
    }
    return FileType::strings;
}

QStringList File::allowedRoots() const
{
    QStringList roots = extras.value(ExtrasKey::projectRoots).toStringList();
    if (roots.isEmpty() && !projectPath.isEmpty())
        roots.append(fs::parent(projectPath));
    return roots;
}

FileDocumentSlotPtr FileGroup::documentSlot(const QString &path)
{
    FileDocumentSlotPtr &slot = documents[path];
    if (!slot)
        slot = std::make_shared<FileDocumentSlot>();
    return slot;
}

QList<FileLineValueHolder> FileGroup::lineValueHolders(const File &file) const
{
    return lineValueHolders(file, true);
}

namespace {

// Calls `visit(row, value, baseIndex)` for each row that has a value in `file`'s language, in
// row order, with the row's base position when asked for.
template <typename Visit>
void forEachLine(const QList<FileValueSetPtr> &rows, const File &file, bool withBaseIndex, Visit visit)
{
    const Language language = file.language;
    // Each row, its values and its cells lie apart in memory: they are asked for some rows
    // ahead, one step of the chain at a time, so that the waits for them overlap.
    constexpr qsizetype rowsAhead = 12, valuesAhead = 8, cellsAhead = 4;
    const qsizetype count = rows.size();
    const FileValueSetPtr *data = rows.constData();
    qsizetype cellsRead = 1; // how many cells the last row was read up to
    // Where the last row held the language: rows are built file by file, so most hold it at
    // the same place, and one look there spares reading every cell before it (a row holds
    // one value per language).
    qsizetype at = -1;
    for (qsizetype r = 0; r < count; ++r) {
        if (r + rowsAhead < count)
            __builtin_prefetch(data[r + rowsAhead].get());
        if (r + valuesAhead < count)
            __builtin_prefetch(data[r + valuesAhead]->values.constData());
        if (r + cellsAhead < count) {
            const QList<FileLineValuePtr> &later = data[r + cellsAhead]->values;
            if (!withBaseIndex && at >= 0 && at < later.size()) {
                __builtin_prefetch(later[at].get());
            } else {
                for (qsizetype c = 0; c < std::min(cellsRead, later.size()); ++c)
                    __builtin_prefetch(later[c].get());
            }
        }
        const FileValueSet *row = data[r].get();
        const FileLineValue *value = nullptr;
        const FileLineValue *base = nullptr;
        const FileLineValue *english = nullptr;
        if (!withBaseIndex && at >= 0 && at < row->values.size() && row->values[at]->language == language) {
            value = row->values[at].get();
        } else {
            // One pass over the row's values finds the first of each language wanted, and stops
            // as soon as nothing later can change the answer: each value read is one more cache
            // miss on a large group.
            qsizetype read = 0;
            for (const FileLineValuePtr &candidate : row->values) {
                ++read;
                const Language of = candidate->language;
                if (!value && of == language) {
                    value = candidate.get();
                    at = read - 1;
                }
                if (withBaseIndex) {
                    if (!base && of == Language::base())
                        base = candidate.get();
                    if (!english && of == Language::english())
                        english = candidate.get();
                }
                if (value && (!withBaseIndex || (base && (base->originalIndex || english))))
                    break;
            }
            cellsRead = std::max<qsizetype>(read, 1);
        }
        if (!value)
            continue;
        std::optional<int> baseIndex;
        if (base && base->originalIndex)
            baseIndex = base->originalIndex;
        else if (english)
            baseIndex = english->originalIndex;
        if (!visit(*row, *value, baseIndex))
            return;
    }
}

// Equal texts, told apart by where they are first: a record's text shares the row's until
// either changes.
[[gnu::always_inline]] inline bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Changed values kept apart from the records they change; past that the records are taken anew.
constexpr qsizetype kMaxChangedValues = 128;

} // namespace

const QString &FileLines::value(qsizetype i) const
{
    const auto found = std::lower_bound(m_changed.cbegin(), m_changed.cend(), i,
                                        [](const std::pair<qsizetype, QString> &c, qsizetype at) { return c.first < at; });
    return found != m_changed.cend() && found->first == i ? found->second : m_records[i].value;
}

QList<FileLineValueHolder> FileLines::toList() const
{
    if (m_changed.isEmpty())
        return m_records;
    QList<FileLineValueHolder> out = m_records;
    for (const auto &[at, text] : m_changed)
        out[at].value = text;
    return out;
}

std::optional<FileLines> FileLines::withValues(const QList<std::pair<qsizetype, QString>> &changed) const
{
    FileLines out;
    out.m_records = m_records;
    if (changed.isEmpty()) {
        out.m_changed = m_changed;
        return out;
    }
    out.m_changed = mergedByPosition(m_changed, changed, [](const auto &change) { return change.first; });
    if (out.m_changed.size() > kMaxChangedValues)
        return std::nullopt;
    return out;
}

QList<FileLineValueHolder> FileGroup::lineValueHolders(const File &file, bool withBaseIndex) const
{
    return lineValueHoldersOf(valueSets, file, withBaseIndex);
}

QList<FileLineValueHolder> lineValueHoldersOf(const QList<FileValueSetPtr> &rows, const File &file, bool withBaseIndex)
{
    const bool json = file.type == FileType::json;
    QList<FileLineValueHolder> holders;
    holders.reserve(rows.size());
    preferHugePages(holders.data(), size_t(holders.capacity()) * sizeof(FileLineValueHolder));
    forEachLine(rows, file, withBaseIndex,
                [&](const FileValueSet &row, const FileLineValue &value, std::optional<int> baseIndex) {
                    holders.append(FileLineValueHolder{
                        row.key,
                        value.value,
                        row.comment,
                        value.variableName,
                        value.originalIndex,
                        baseIndex,
                        json ? value.extras : row.extras,
                    });
                    return true;
                });
    return holders;
}

FileLines FileGroup::fileLines(const File &file, bool withBaseIndex, const FileLines &previous) const
{
    // The rows are read, not copied: a record that still says what its row says shares the
    // row's texts, so most comparisons look at no more than where each text is.
    const bool json = file.type == FileType::json;
    QList<std::pair<qsizetype, QString>> changed;
    qsizetype at = 0;
    bool same = true;
    const auto &changedBefore = previous.changedValues();
    auto before = changedBefore.cbegin();
    forEachLine(valueSets, file, withBaseIndex,
                [&](const FileValueSet &row, const FileLineValue &value, std::optional<int> baseIndex) {
                    if (at >= previous.size()) {
                        same = false;
                        return false;
                    }
                    const FileLineValueHolder &record = previous.record(at);
                    const Extras &extras = json ? value.extras : row.extras;
                    if (!sameText(row.key, record.key) || !sameText(row.comment, record.comment)
                        || record.originalIndex != value.originalIndex || record.baseIndex != baseIndex
                        || !(value.variableName == record.variableName)
                        || !(extras.isSharedWith(record.extras) || extras == record.extras)) {
                        same = false;
                        return false;
                    }
                    while (before != changedBefore.cend() && before->first < at)
                        ++before;
                    const QString &was = before != changedBefore.cend() && before->first == at ? before->second
                                                                                              : record.value;
                    if (!sameText(value.value, was)) {
                        changed.append({at, value.value});
                        if (changed.size() > kMaxChangedValues) {
                            same = false;
                            return false;
                        }
                    }
                    ++at;
                    return true;
                });
    if (same && at == previous.size()) {
        if (auto lines = previous.withValues(changed))
            return std::move(*lines);
    }
    return FileLines(lineValueHolders(file, withBaseIndex));
}

bool operator<(const FileGroup &a, const FileGroup &b)
{
    const auto unlocalizedText = [](const FileGroup &group) {
        return group.status == LocalizableStatus::unlocalized ? QStringLiteral("true")
                                                              : QStringLiteral("false");
    };
    const QString left[] = {rawValue(a.fileType()), unlocalizedText(a), a.name, a.parentName};
    const QString right[] = {rawValue(b.fileType()), unlocalizedText(b), b.name, b.parentName};
    return std::lexicographical_compare(std::begin(left), std::end(left), std::begin(right),
                                        std::end(right));
}

size_t qHash(const FileGroup &group, size_t seed) noexcept
{
    return qHashMulti(seed, group.uuid, static_cast<int>(group.status));
}

FileTarget::FileTarget(QString name, QList<FileGroupPtr> groups)
    : uuid(QUuid::createUuid()), name(std::move(name)), groups(std::move(groups))
{
}

bool rowsInOrder(const FileValueSet &a, const FileValueSet &b,
                 const QList<RowSortDescriptor> &descriptors)
{
    for (const RowSortDescriptor &descriptor : descriptors) {
        const int comparison = descriptor.compare(a, b);
        if (comparison == 0)
            continue;
        return descriptor.ascending ? comparison < 0 : comparison > 0;
    }
    return false;
}

QList<FileValueSetPtr> sorted(QList<FileValueSetPtr> rows,
                              const QList<RowSortDescriptor> &descriptors)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const FileValueSetPtr &a, const FileValueSetPtr &b) {
                         return rowsInOrder(*a, *b, descriptors);
                     });
    return rows;
}

} // namespace varnolt
