#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace varnolt::chat {

/// One field of a multipart form.
struct MultipartFormDataEntry {
    using Value = std::variant<QString, double>;

    /// A file field.
    static MultipartFormDataEntry file(QString paramName, QString fileName, QByteArray fileData, QString contentType);
    /// A text field; one without a value is not written at all.
    static MultipartFormDataEntry string(QString paramName, std::optional<Value> value);

    bool isFile = false;
    QString paramName;
    QString fileName;
    QByteArray fileData;
    QString contentType;
    std::optional<Value> value;
};

/// Writes a form's entries for one boundary, in order, then the closing line.
class MultipartFormDataBodyBuilder {
public:
    MultipartFormDataBodyBuilder(QString boundary, QList<MultipartFormDataEntry> entries)
        : m_boundary(std::move(boundary)), m_entries(std::move(entries))
    {
    }
    QByteArray build() const;

private:
    QString m_boundary;
    QList<MultipartFormDataEntry> m_entries;
};

/// A query sent as a multipart form.
class MultipartFormDataBodyEncodable {
public:
    virtual ~MultipartFormDataBodyEncodable() = default;
    virtual QByteArray formData(const QString &boundary) const = 0;
};

/// A number as a form writes it: the shortest text that reads back the same, with ".0" for a
/// whole number (0.5, 1.0).
QString formNumber(double value);

} // namespace varnolt::chat
