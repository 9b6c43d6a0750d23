/*
 * Maps each kind of path row to its title, its open panel and its base folder. The factories fill
 * in the URLs for the input, output and git kinds, and the mapping functions read them back for
 * just those kinds; the rest depend on the kind alone.
 */
#include "uikit/forms/formpathfield.h"

#include "text/uitext.h"

namespace varnolt {

FormPathField FormPathField::input(std::optional<QUrl> initURL, std::optional<QUrl> limit)
{
    FormPathField field(inputFolder);
    field.initURL = std::move(initURL);
    field.limit = std::move(limit);
    return field;
}

FormPathField FormPathField::output(std::optional<QUrl> initURL, std::optional<QUrl> limit)
{
    FormPathField field(outputFolder);
    field.initURL = std::move(initURL);
    field.limit = std::move(limit);
    return field;
}

FormPathField FormPathField::git(const QUrl &limitURL)
{
    // Only the limit is stored; openPanelConfiguation uses it as the start folder as well.
    FormPathField field(gitFolder);
    field.limit = limitURL;
    return field;
}

QString title(const FormPathField &field)
{
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // added without a title.
    switch (field.kind) {
    case FormPathField::inputFolder:
        return UIText::text(u"input");
    case FormPathField::outputFolder:
        return UIText::text(u"output");
    case FormPathField::gitFolder:
        return UIText::text(u"git_folder");
    case FormPathField::projectRootFolderPath:
    case FormPathField::localRootFolderPath:
        return UIText::text(u"root_path");
    case FormPathField::projectConfigFolderPath:
        return UIText::text(u"yaml_file");
    case FormPathField::localizeFolder:
        return UIText::text(u"varnolt_folder");
    case FormPathField::xcodeprojFolder:
        return UIText::text(u"xcodeproj");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

OpenPanelConfiguation openPanelConfiguation(const FormPathField &field)
{
    switch (field.kind) {
    case FormPathField::inputFolder:
    case FormPathField::outputFolder: {
        OpenPanelConfiguation configuration = OpenPanelConfiguation::folder();
        // An unset initURL is passed on unset, which lets FormPathView put its own start folder
        // there.
        configuration.initURL = field.initURL;
        configuration.limitURL = field.limit;
        return configuration;
    }
    case FormPathField::gitFolder: {
        OpenPanelConfiguation configuration = OpenPanelConfiguation::folder();
        // The panel opens in the very folder that limits it.
        configuration.initURL = field.limit;
        configuration.limitURL = field.limit;
        return configuration;
    }
    case FormPathField::projectConfigFolderPath:
        return OpenPanelConfiguation::yamlFile();
    case FormPathField::xcodeprojFolder:
        return OpenPanelConfiguation::xcodeProject();
    case FormPathField::projectRootFolderPath:
    case FormPathField::localizeFolder:
    case FormPathField::localRootFolderPath:
        // These kinds take the plain folder preset, with no start folder or limit from the field.
        break;
    }
    return OpenPanelConfiguation::folder();
}

std::optional<QUrl> baseURL(const FormPathField &field)
{
    switch (field.kind) {
    case FormPathField::inputFolder:
    case FormPathField::outputFolder:
    case FormPathField::gitFolder:
        return field.limit;
    // A kind added later falls in here and has no base until it is listed above.
    default:
        return std::nullopt;
    }
}

} // namespace varnolt
