#include "formats/fileiofactory.h"

#include "core/localizeproject.h"
#include "core/uikitservices.h"
#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonfilewriter.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"
#include "formats/xml/xmlfilereader.h"
#include "formats/xml/xmlfilewriter.h"

namespace varnolt {

std::shared_ptr<LocalFileReader> FormatsFileIOFactory::makeFileReader(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios:
        return std::make_shared<XcodeFileReader>();
    case LocalizeProjectType::xml:
        return std::make_shared<XMLFileReader>();
    case LocalizeProjectType::json:
        return std::make_shared<JSONFileReader>([](const Error &error) { showErrorToast(error); });
    }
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
