#pragma once

#include "uikit/openpanel.h"

#include <QUrl>

#include <optional>

namespace varnolt {

/// The folder or file a path row asks for: its title, the panel it opens and the folder its
/// path is shown relative to.
struct FormPathField {
    enum Kind {
        inputFolder,
        outputFolder,
        gitFolder,
        projectRootFolderPath,
        projectConfigFolderPath,
        localizeFolder,
        xcodeprojFolder,
        localRootFolderPath,
    };

    Kind kind = localizeFolder;
    std::optional<QUrl> initURL; ///< `inputFolder`, `outputFolder`
    std::optional<QUrl> limit;   ///< `inputFolder`, `outputFolder`; `gitFolder`'s limitURL

    FormPathField(Kind kind = localizeFolder) : kind(kind) {}
    static FormPathField input(std::optional<QUrl> initURL, std::optional<QUrl> limit);
    static FormPathField output(std::optional<QUrl> initURL, std::optional<QUrl> limit);
    static FormPathField git(const QUrl &limitURL);

    friend bool operator==(const FormPathField &, const FormPathField &) = default;
};

/// The row's title, from the catalogue.
QString title(const FormPathField &field);
/// The panel the row opens: a copy of its preset with the field's start folder and limit.
OpenPanelConfiguation openPanelConfiguation(const FormPathField &field);
/// The folder paths are shown relative to, for the fields that have one.
std::optional<QUrl> baseURL(const FormPathField &field);

} // namespace varnolt
