/*
 * Turns the localizable texts of an Interface Builder document into the text of a strings file.
 * When the external tool is installed, `generateStringsFile` runs it and reads back what it wrote;
 * otherwise the work is done here, by `parse`, `properties` and `stringsText` in that order. The
 * parsed tree is one flat list in document order whose elements refer to each other by index, so a
 * parent comes before its children. Each text found is tied to the nearest element with an id,
 * which gives the row its object, class and path, and also to the element that really holds the
 * value.
 */
#include "platform/ibtool/ibtool.h"

#include "platform/fs/files.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>

namespace varnolt::ibtool {

// The first attribute of that name wins. An absent attribute comes back as an empty text, just
// like one that is present but empty; ask `hasAttribute` where the difference matters.
QString Element::attribute(QStringView attributeName) const
{
    for (const auto &[name, value] : attributes) {
        if (name == attributeName)
            return value;
    }
    return {};
}

bool Element::hasAttribute(QStringView attributeName) const
{
    return std::ranges::any_of(attributes, [&](const auto &a) { return a.first == attributeName; });
}

namespace {

// pugixml hands out zero-terminated UTF-8 that belongs to its document. The copy made here lets
// the tree outlive that document.
QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Appends `node` and then, recursively, its child elements, so indices follow document order.
// `parent` is -1 for the root.
void addElement(Tree &tree, const pugi::xml_node &node, int parent, int depth)
{
    const int index = int(tree.elements.size());
    tree.elements.append(Element{});
    {
        // This reference must not live past the block: the recursion below appends to the same
        // list, which may move its elements. After that the element is reached by index.
        Element &element = tree.elements.last();
        element.name = fromUtf8(node.name());
        element.parent = parent;
        for (const auto &attribute : node.attributes())
            element.attributes.append({fromUtf8(attribute.name()), fromUtf8(attribute.value())});
    }
    if (parent >= 0)
        tree.elements[parent].children.append(index);
    // Gathers the element's own text and CDATA pieces, not the text of its descendants. It is kept
    // in a local until the recursion is over, for the same reason as above.
    QString text;
    for (const auto &child : node.children()) {
        switch (child.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
            text += fromUtf8(child.value());
            break;
        // The root has depth 0, so elements down to depth 512 are kept. What lies deeper is left
        // out without an error.
        case pugi::node_element:
            // Interface files nest a few dozen levels; more is no interface file.
            if (depth < 512)
                addElement(tree, child, index, depth + 1);
            break;
        default:
            break;
        }
    }
    tree.elements[index].text = std::move(text);
}

// Only the first character changes: "backButtonTitle" becomes "BackButtonTitle". The empty case is
// split off because `first(1)` needs at least one character.
QString capitalized(const QString &name)
{
    return name.isEmpty() ? name : name.first(1).toUpper() + name.sliced(1);
}

// The localizable attributes of an element, by its name.
const QHash<QString, QStringList> &localizable()
{
    // Built once, on the first call. The order of the names within an entry has no effect on the
    // output, as `properties` only asks whether a name is contained.
    static const QHash<QString, QStringList> table{
        {QStringLiteral("label"), {QStringLiteral("text")}},
        {QStringLiteral("textField"), {QStringLiteral("text"), QStringLiteral("placeholder"), QStringLiteral("prompt")}},
        {QStringLiteral("textView"), {QStringLiteral("text"), QStringLiteral("placeholder"), QStringLiteral("prompt")}},
        {QStringLiteral("searchBar"), {QStringLiteral("text"), QStringLiteral("placeholder"), QStringLiteral("prompt")}},
        {QStringLiteral("state"), {QStringLiteral("title")}},
        {QStringLiteral("buttonConfiguration"), {QStringLiteral("title")}},
        {QStringLiteral("navigationItem"),
         {QStringLiteral("title"), QStringLiteral("prompt"), QStringLiteral("backButtonTitle")}},
        {QStringLiteral("barButtonItem"), {QStringLiteral("title")}},
        {QStringLiteral("tableViewSection"), {QStringLiteral("headerTitle"), QStringLiteral("footerTitle")}},
        {QStringLiteral("tabBarItem"), {QStringLiteral("title")}},
        {QStringLiteral("accessibility"), {QStringLiteral("label"), QStringLiteral("hint")}},
        {QStringLiteral("window"), {QStringLiteral("title")}},
        {QStringLiteral("menu"), {QStringLiteral("title")}},
        {QStringLiteral("menuItem"), {QStringLiteral("title")}},
        // The items of a UIKit menu (a pop-up or pull-down button's).
        {QStringLiteral("command"), {QStringLiteral("title")}},
        {QStringLiteral("box"), {QStringLiteral("title")}},
        {QStringLiteral("textFieldCell"), {QStringLiteral("title"), QStringLiteral("placeholderString")}},
        // The text field cell's kinds keep its texts.
        {QStringLiteral("searchFieldCell"), {QStringLiteral("title"), QStringLiteral("placeholderString")}},
        {QStringLiteral("secureTextFieldCell"), {QStringLiteral("title"), QStringLiteral("placeholderString")}},
        {QStringLiteral("comboBoxCell"), {QStringLiteral("title"), QStringLiteral("placeholderString")}},
        {QStringLiteral("tokenFieldCell"), {QStringLiteral("title"), QStringLiteral("placeholderString")}},
        {QStringLiteral("formCell"), {QStringLiteral("title"), QStringLiteral("placeholderString")}},
        {QStringLiteral("pathCell"), {QStringLiteral("placeholderString")}},
        {QStringLiteral("buttonCell"), {QStringLiteral("title"), QStringLiteral("alternateTitle")}},
        {QStringLiteral("tableHeaderCell"), {QStringLiteral("title")}},
        {QStringLiteral("tabViewItem"), {QStringLiteral("label")}},
        {QStringLiteral("toolbarItem"),
         {QStringLiteral("label"), QStringLiteral("paletteLabel"), QStringLiteral("toolTip")}},
    };
    return table;
}

// The table goes before the suffix rule, so an entry added there for a controller would replace
// the plain title. An empty list means the element has no texts of its own to collect.
QStringList localizableOf(const QString &elementName)
{
    if (auto found = localizable().constFind(elementName); found != localizable().cend())
        return *found;
    // Every kind of view controller has a title.
    if (elementName.endsWith(u"Controller"))
        return {QStringLiteral("title")};
    return {};
}

// The position of `index` among its parent's children named like it.
int positionAmongSiblings(const Tree &tree, int index)
{
    // The element must have a parent. Siblings of other names don't count: in segment, other,
    // segment, the second segment gets 1.
    const Element &element = tree.elements[index];
    int n = 0;
    for (int sibling : tree.elements[element.parent].children) {
        if (sibling == index)
            return n;
        if (tree.elements[sibling].name == element.name)
            ++n;
    }
    return n;
}

// `element` is the index of the element with the id, and `path` is the property as seen from
// there.
struct Owner {
    int element = -1;
    QString path;
};

// The element with an id that owns property `property` of element `index`, and its path.
std::optional<Owner> ownerOf(const Tree &tree, int index, const QString &property)
{
    // With an id of its own the element is the owner and the path is just the property. Without
    // one it needs a key, since the key is what names it within its parent.
    const Element &element = tree.elements[index];
    if (element.hasAttribute(u"id"))
        return Owner{index, property};
    const QString key = element.attribute(u"key");
    if (key.isEmpty() || element.parent < 0)
        return std::nullopt;
    // A state with key "normal" and property "title" gives "normalTitle"; an accessibility element
    // gives "accessibilityLabel" for "label", whatever its key; others are dotted, as in
    // "configuration.title".
    QString path;
    if (element.name == u"state")
        path = key + capitalized(property);
    else if (element.name == u"accessibility")
        path = QStringLiteral("accessibility") + capitalized(property);
    else
        path = key + u'.' + property;
    // A keyed child without an id extends the path, up to the element that has one.
    int current = element.parent;
    // Climbs from the parent and puts each key in front: "a.title" below an element keyed "b"
    // becomes "b.a.title". An ancestor with neither id nor key breaks the chain, and the property
    // then has no owner.
    while (current >= 0 && !tree.elements[current].hasAttribute(u"id")) {
        const QString parentKey = tree.elements[current].attribute(u"key");
        if (parentKey.isEmpty())
            return std::nullopt;
        path = parentKey + u'.' + path;
        current = tree.elements[current].parent;
    }
    // The climb went past the root without meeting an id.
    if (current < 0)
        return std::nullopt;
    return Owner{current, path};
}

bool isMacOS(const Tree &tree)
{
    // The root element alone decides, by the start of its `targetRuntime`. An empty tree or a
    // missing attribute counts as not macOS.
    return !tree.elements.isEmpty() && tree.elements.first().attribute(u"targetRuntime").startsWith(u"MacOSX");
}

// Derived from the element's name alone: "button" gives "NSButton" for macOS and "UIButton"
// otherwise.
QString className(const Tree &tree, const Element &owner)
{
    return (isMacOS(tree) ? QStringLiteral("NS") : QStringLiteral("UI")) + capitalized(owner.name);
}

// Used both to pick such attributes and to number them in `properties`, so the two always agree on
// which ones count.
bool isLocalizedString(const Element &element)
{
    return element.name == u"userDefinedRuntimeAttribute" && element.attribute(u"type") == u"string"
           && element.attribute(u"localized") == u"YES";
}

// Looks at direct children only, and goes by their key, not by their element name.
bool hasCell(const Tree &tree, const Element &element)
{
    return std::ranges::any_of(element.children,
                               [&](int child) { return tree.elements[child].attribute(u"key") == u"cell"; });
}

} // namespace

std::expected<Tree, QString> parse(QByteArrayView bytes)
{
    pugi::xml_document document;
    // `parse_ws_pcdata` keeps text nodes made of white space alone, which the default drops;
    // without it a string holding just a space would read as empty. The input is taken as UTF-8
    // with no detection.
    const auto result = document.load_buffer(bytes.data(), size_t(bytes.size()),
                                             pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!result)
        return std::unexpected(QString::fromUtf8(result.description()));
    Tree tree;
    const auto root = document.document_element();
    if (!root)
        return std::unexpected(QStringLiteral("no root element"));
    addElement(tree, root, -1, 0);
    return tree;
}

QList<Property> properties(const Tree &tree)
{
    QList<Property> out;
    const bool macOS = isMacOS(tree);
    // One row per key: a property given twice (an attribute and a <string key> child, or two
    // children) is the first one, for the reader and the writer alike.
    QSet<QString> keys;
    // `owner` gives the id and class; `holder` is the element the value is stored in, and an empty
    // `attribute` means it is the holder's text. For the title of a button's state, the owner is
    // the button and the holder the state.
    auto add = [&](int owner, const QString &path, const QString &value, int holder, const QString &attribute) {
        const QString key = tree.elements[owner].attribute(u"id") + u'.' + path;
        if (keys.contains(key))
            return;
        keys.insert(key);
        Property property;
        property.objectId = tree.elements[owner].attribute(u"id");
        property.className = className(tree, tree.elements[owner]);
        property.path = path;
        property.value = value;
        property.element = holder;
        property.attribute = attribute;
        out.append(std::move(property));
    };
    for (int index = 0; index < tree.elements.size(); ++index) {
        const Element &element = tree.elements[index];
        const Element *parent = element.parent >= 0 ? &tree.elements[element.parent] : nullptr;
        const Element *grandparent =
            parent && parent->parent >= 0 ? &tree.elements[parent->parent] : nullptr;

        // Segments and scope titles are numbered items of the control two levels up.
        if (element.name == u"segment" && grandparent && grandparent->hasAttribute(u"id")) {
            // The kind of control decides both where the text is read and what the path is called:
            // the second segment gives "ibShadowedLabels[1]" for a segmented cell and
            // "segmentTitles[1]" otherwise.
            const bool cell = grandparent->name == u"segmentedCell";
            const auto attribute = cell ? QStringLiteral("label") : QStringLiteral("title");
            // A segment without the attribute gives no row but still counts as a position, so the
            // segments after it keep their numbers.
            if (element.hasAttribute(attribute)) {
                const auto path = (cell ? QStringLiteral("ibShadowedLabels[%1]") : QStringLiteral("segmentTitles[%1]"))
                                      .arg(positionAmongSiblings(tree, index));
                add(parent->parent, path, element.attribute(attribute), index, attribute);
            }
            continue;
        }
        // A string without a key means something only as a scope title. One with a key is read
        // later on, through the element it belongs to.
        if (element.name == u"string" && !element.hasAttribute(u"key")) {
            if (parent && parent->name == u"scopeButtonTitles" && grandparent && grandparent->name == u"searchBar"
                && grandparent->hasAttribute(u"id")) {
                add(parent->parent, QStringLiteral("scopeButtonTitles[%1]").arg(positionAmongSiblings(tree, index)),
                    element.text, index, {});
            }
            continue;
        }
        // Run-time attributes marked localized are numbered per object, from 0.
        if (element.name == u"userDefinedRuntimeAttribute") {
            if (isLocalizedString(element) && parent && parent->name == u"userDefinedRuntimeAttributes"
                && grandparent && grandparent->hasAttribute(u"id")) {
                // Counts the localized attributes before this one. With three attributes of which
                // the second is not localized, the third gets 1.
                int n = 0;
                for (int sibling : parent->children) {
                    if (sibling == index)
                        break;
                    if (isLocalizedString(tree.elements[sibling]))
                        ++n;
                }
                const auto path = QStringLiteral("ibExternalUserDefinedRuntimeAttributesLocalizableStrings[%1]").arg(n);
                // The attribute goes before a child; the child is looked for only when the
                // attribute is absent, not when it is empty.
                if (element.hasAttribute(u"value")) {
                    add(parent->parent, path, element.attribute(u"value"), index, QStringLiteral("value"));
                } else {
                    // A long text is a <string key="value"> child.
                    for (int child : element.children) {
                        const Element &string = tree.elements[child];
                        if (string.name == u"string" && string.attribute(u"key") == u"value") {
                            add(parent->parent, path, string.text, child, {});
                            break;
                        }
                    }
                }
            }
            continue;
        }
        // An AppKit control whose cell holds its texts keeps its own tool tip under this name.
        // (A kind whose own tool tip is a key of its own keeps that key alone.)
        if (macOS && element.hasAttribute(u"id") && hasCell(tree, element)
            && !localizableOf(element.name).contains(u"toolTip")) {
            // There is no `continue` after this block: the element's other texts are still
            // collected below.
            const QString shadowed = QStringLiteral("ibShadowedToolTip");
            if (element.hasAttribute(u"toolTip")) {
                add(index, shadowed, element.attribute(u"toolTip"), index, QStringLiteral("toolTip"));
            } else {
                for (int child : element.children) {
                    const Element &string = tree.elements[child];
                    if (string.name == u"string" && string.attribute(u"key") == u"toolTip")
                        add(index, shadowed, string.text, child, {});
                }
            }
        }
        const QStringList names = localizableOf(element.name);
        if (names.isEmpty())
            continue;
        // The element's attributes, then its <string key="..."> children, in document order of each.
        QList<std::tuple<QString, QString, int, QString>> found; // property, value, holder, attribute
        // `add` keeps the first value of a key, so taking the attributes first makes them win over
        // a child string for the same property.
        for (const auto &[name, value] : element.attributes) {
            if (names.contains(name))
                found.append({name, value, index, name});
        }
        for (int child : element.children) {
            const Element &string = tree.elements[child];
            const QString key = string.attribute(u"key");
            if (string.name == u"string" && names.contains(key))
                found.append({key, string.text, child, QString()});
        }
        // The owner is looked up for each property because the path contains its name. A text
        // without an owner is left out, as it has no id to be keyed by.
        for (const auto &[property, value, holder, attribute] : found) {
            if (auto owner = ownerOf(tree, index, property))
                add(owner->element, owner->path, value, holder, attribute);
        }
    }
    return out;
}

// Works in one pass over the input, so the backslashes it adds are not escaped again: a"b becomes
// a\"b. Characters other than these four pass unchanged.
QString escapeForStrings(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

QByteArray stringsText(QList<Property> properties)
{
    // The list is taken by value so it can be sorted here without touching the caller's. Rows with
    // equal keys keep the order they came in.
    std::ranges::stable_sort(properties, [](const Property &a, const Property &b) { return a.key() < b.key(); });
    QString text;
    for (const auto &property : properties) {
        const QString value = escapeForStrings(property.value);
        // Text that would close the comment early is broken up.
        QString comment = QStringLiteral("Class = \"%1\"; %2 = \"%3\"; ObjectID = \"%4\";")
                              .arg(property.className, property.path, value, property.objectId);
        comment.replace(QStringLiteral("*/"), QStringLiteral("* /"));
        // One `arg` call with all the texts fills the places in a single pass, so a "%1" inside a
        // title is not taken for a place.
        text += QStringLiteral("\n/* %1 */\n\"%2\" = \"%3\";\n").arg(comment, escapeForStrings(property.key()), value);
    }
    return text.toUtf8();
}

std::expected<QByteArray, QString> extractStrings(QByteArrayView bytes)
{
    auto tree = parse(bytes);
    if (!tree)
        return std::unexpected(tree.error());
    return stringsText(properties(*tree));
}

bool installed()
{
    // Both must exist; with either one missing, `generateStringsFile` extracts the texts itself.
    return QFileInfo::exists(xcodePath) && QFileInfo::exists(toolPath);
}

std::expected<QByteArray, QString> generateStringsFile(const QString &path)
{
    if (!installed()) {
        auto bytes = fs::readBytes(path);
        if (!bytes)
            return std::unexpected(bytes.error().message);
        return extractStrings(*bytes);
    }
    // The tool's output goes to a folder of our own, never beside the interface file.
    QTemporaryDir folder;
    // The folder and its content are deleted when `folder` goes out of scope, on the error paths
    // too.
    if (!folder.isValid())
        return std::unexpected(folder.errorString());
    const QString output = folder.filePath(QStringLiteral("strings.strings"));
    QProcess process;
    process.setProgram(toolPath);
    // The arguments go to the program as a list, without a shell, so spaces or quotes in `path`
    // need no escaping.
    process.setArguments({path, QStringLiteral("--generate-strings-file"), output});
    process.start();
    // Waits up to two minutes. The result is also false when the program could not be started, so
    // that case ends here too.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed process to end before `process` is destroyed.
        process.waitForFinished();
        return std::unexpected(QStringLiteral("ibtool did not finish: ") + process.errorString());
    }
    // Must be read before returning, while the temporary folder still exists.
    auto bytes = fs::readBytes(output);
    if (!bytes)
        return std::unexpected(bytes.error().message);
    return *bytes;
}

} // namespace varnolt::ibtool
