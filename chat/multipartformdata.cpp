/*
 * Turns form entries into the bytes of a multipart body. The two factory functions fill an entry
 * as a file or as a text field, and build() walks the entries in order, choosing the part's
 * headers by isFile. Names pass through headerText and numbers through formNumber before they
 * reach the body.
 */
#include "chat/multipartformdata.h"

#include <QLocale>

namespace varnolt::chat {

namespace {

// A quote or line break in a name would end its header line and could add headers of its
// own; they are written the way browsers encode them in form data.
QByteArray headerText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // The order of the three replacements doesn't matter, because no replacement text contains a
    // character that another one looks for. A name a"b becomes a%22b.
    bytes.replace('"', "%22");
    bytes.replace('\r', "%0D");
    bytes.replace('\n', "%0A");
    return bytes;
}

} // namespace

MultipartFormDataEntry MultipartFormDataEntry::file(QString paramName, QString fileName, QByteArray fileData,
                                                    QString contentType)
{
    MultipartFormDataEntry entry;
    entry.isFile = true;
    entry.paramName = std::move(paramName);
    entry.fileName = std::move(fileName);
    entry.fileData = std::move(fileData);
    entry.contentType = std::move(contentType);
    return entry;
}

MultipartFormDataEntry MultipartFormDataEntry::string(QString paramName, std::optional<Value> value)
{
    // isFile keeps its default of false, which sends build() to the text branch.
    MultipartFormDataEntry entry;
    entry.paramName = std::move(paramName);
    entry.value = std::move(value);
    return entry;
}

QString formNumber(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Only plain digits get the suffix: 1 becomes "1.0", while "0.5" and "1e+30" stay as they are.
    // The tests for n and i keep "nan" and "inf" from getting one.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))
        && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

QByteArray MultipartFormDataBodyBuilder::build() const
{
    const QByteArray boundary = m_boundary.toUtf8();
    QByteArray body;
    for (const MultipartFormDataEntry &entry : m_entries) {
        if (entry.isFile) {
            body += "--" + boundary + "\r\n";
            body += "Content-Disposition: form-data; name=\"" + headerText(entry.paramName) + "\"; filename=\""
                + headerText(entry.fileName) + "\"\r\n";
            body += "Content-Type: " + headerText(entry.contentType) + "\r\n\r\n";
            // The file's bytes go in unchanged. The line break after them belongs to the next
            // boundary line, not to the content.
            body += entry.fileData + "\r\n";
        } else if (entry.value) {
            body += "--" + boundary + "\r\n";
            body += "Content-Disposition: form-data; name=\"" + headerText(entry.paramName) + "\"\r\n\r\n";
            const QString text = std::holds_alternative<QString>(*entry.value) ? std::get<QString>(*entry.value)
                                                                                : formNumber(std::get<double>(*entry.value));
            body += text.toUtf8() + "\r\n";
        }
    }
    // The two extra dashes mark the end of the form. With no entries written, this line is the
    // whole body.
    body += "--" + boundary + "--\r\n";
    return body;
}

} // namespace varnolt::chat
