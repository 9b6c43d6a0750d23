/*
 * Picks the reader and writer for a project kind, building a new object on each call and handing
 * the shared warning callback to the XML and JSON readers.
 */
#include "formats/fileiofactory.h"

#include "core/localizeproject.h"
#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonfilewriter.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"
#include "formats/xml/xmlfilereader.h"
#include "formats/xml/xmlfilewriter.h"

#include <QDebug>

namespace varnolt {

FormatsFileIOFactory::FormatsFileIOFactory(std::function<void(const Error &)> warn) : m_warn(std::move(warn))
{
    // Filled in once here, so the readers are handed a callback that can be called. The default
    // accepts a null error too and logs an empty text for it.
    if (!m_warn)
        m_warn = [](const Error &error) { qWarning().noquote() << (error ? error->message() : QString()); };
}

std::shared_ptr<LocalFileReader> FormatsFileIOFactory::makeFileReader(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios:
        return std::make_shared<XcodeFileReader>();
    case LocalizeProjectType::xml:
        return std::make_shared<XMLFileReader>(XMLReadOptions{}, m_warn);
    case LocalizeProjectType::json:
        return std::make_shared<JSONFileReader>(m_warn);
    }
    // The switch has no default case; a value outside the listed kinds ends here, so callers can
    // get null.
    return nullptr;
}

std::shared_ptr<LocalFileWriter> FormatsFileIOFactory::makeFileWriter(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios:
        return std::make_shared<XcodeFileWriter>();
    case LocalizeProjectType::xml:
        return std::make_shared<XMLFileWriter>(LocalFileWriteOptions::projectDefault());
    case LocalizeProjectType::json:
        return std::make_shared<JSONFileWriter>();
    }
    return nullptr;
}

} // namespace varnolt
