#include "formats/fileiofactory.h"

#include "core/localizeproject.h"
#include "core/uikitservices.h"
#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonfilewriter.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"

namespace varnolt {

std::shared_ptr<LocalFileReader> FormatsFileIOFactory::makeFileReader(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios: {
        auto reader = std::make_shared<XcodeFileReader>();
        reader->setCommentMemory(m_stringsComments);
        return reader;
    }
    case LocalizeProjectType::json:
        return std::make_shared<JSONFileReader>([](const Error &error) { showErrorToast(error); });
    case LocalizeProjectType::xml:
        // The Android reader is not built yet.
        return nullptr;
    }
    return nullptr;
}

std::shared_ptr<LocalFileWriter> FormatsFileIOFactory::makeFileWriter(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios: {
        auto second = std::make_shared<XcodeFileReader>();
        second->setCommentMemory(m_stringsComments);
        auto writer = std::make_shared<XcodeFileWriter>(LocalFileWriteOptions::projectDefault(), second);
        writer->setCommentMemory(m_stringsComments);
        return writer;
    }
    case LocalizeProjectType::json:
        return std::make_shared<JSONFileWriter>();
    case LocalizeProjectType::xml:
        return nullptr;
    }
    return nullptr;
}

void installFormatsFileIOFactory()
{
    installFileIOFactory(std::make_shared<FormatsFileIOFactory>());
}

} // namespace varnolt
