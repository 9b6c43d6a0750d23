#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>

/// Binary property lists (.strings and Info.plist files stored as "bplist00"), read through
/// libplist only after their raw bytes were checked: libplist asserts (the program ends) on a
/// key holding a NUL, cuts a key or value at a NUL, and re-encodes an ASCII-typed string that
/// holds other bytes, or half a surrogate pair, as other text. Every reader and writer of binary
/// property lists goes through here.
namespace varnolt::binaryplist {

struct Free {
    void operator()(void *p) const { plist_free(static_cast<plist_t>(p)); }
};
using Plist = std::unique_ptr<void, Free>;

/// Whether the bytes are a binary property list.
bool isBinary(QByteArrayView bytes);

/// A binary property list whose root is a dictionary, as libplist reads it.
struct Parsed {
    Plist root;
    /// Why it can be read but not written back unchanged (a text libplist cannot give back as
    /// stored); empty when it may be written.
    QString lossy;
    /// A top-level key the dictionary holds twice: an edit would change one item while the
    /// other is shown, or drop one.
    std::optional<QString> repeatedKey;

    /// The message refusing a write of this file, or empty when it may be written.
    QString writeRefusal() const;
};

/// "The file cannot be saved without changing text you did not edit: " + reason + ".".
QString lossRefusal(const QString &reason);
/// The refusal of a property list that holds `key` twice.
QString repeatedKeyRefusal(const QString &key);

/// Checks the raw bytes, then parses them. Fails with the reason when the file is damaged, a
/// key holds a NUL (libplist would read another key, or stop the program), or the root is no
/// dictionary.
std::expected<Parsed, QString> parse(QByteArrayView bytes);

/// The first top-level key of `dict` that it holds twice, whatever its values' types.
std::optional<QString> repeatedKey(plist_t dict);

/// UTF-8 text of libplist as written: a U+FEFF at its start is text, not a byte order mark.
QString textOf(const char *utf8, qsizetype size);

/// Calls `visit(key, value)` for each item of `dict`, in stored order.
template <typename Visit>
void forEachItem(plist_t dict, Visit visit)
{
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (!it)
        return;
    for (;;) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        visit(key ? textOf(key, qsizetype(std::strlen(key))) : QString(), value);
        std::free(key);
    }
    std::free(it);
}

/// The text of a string node.
QString stringOf(plist_t node);

/// Whether two nodes hold the same values, deeply and in the same order; texts byte for byte.
bool equal(plist_t a, plist_t b);

/// `root` encoded as the new form of the file `original`; fails when the encoded bytes do not
/// read back as exactly `root`, or when a top-level item of `original` whose key is not in
/// `touched` (the keys edited, added or removed) would not keep its stored form and place: the
/// same kind, width and encoding, the same bytes, the same order.
///
/// With the bytes the rows were first read from (`asRead`), entries taken back get what can be
/// kept of them: a key `original` lacks that they held goes back to its place among the keys
/// (after the key read before it that `root` has, else before the one read after it); an item
/// back to what they held must keep the stored form it had there, as an untouched one keeps
/// its own; and a `root` holding exactly what they held is those bytes. Only the layout of the
/// whole file (object order, offsets) is the encoder's.
std::expected<QByteArray, QString> encode(plist_t root, QByteArrayView original, const QSet<QString> &touched,
                                          QByteArrayView asRead = {});

} // namespace varnolt::binaryplist
