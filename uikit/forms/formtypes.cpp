/*
 * Holds the fixed tables behind the form rows: for each kind of menu, section, segment control,
 * button or text field, its title, options, colour or length limit. The title() overloads are told
 * apart by the enum or struct passed in, and they ask UIText at every call instead of storing the
 * text. Rows such as FormSegmentView and FormButtonView call these functions from setField(). The
 * two list functions build their list once and depend on the order of the enumerators.
 */
#include "uikit/forms/formtypes.h"

#include "text/uitext.h"
#include "uikit/colorasset.h"

namespace varnolt {

const QList<FormMenuType> &allFormMenuTypes()
{
    // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
    // callers may hold on to the reference.
    static const QList<FormMenuType> types = [] {
        QList<FormMenuType> list;
        // Counts from mainLang (0) to tab (21), which gives 22 entries. This needs enumerators
        // without explicit values and tab as the last one: a type declared after tab would be
        // missing from the list.
        for (int i = 0; i <= int(FormMenuType::tab); ++i)
            list.append(FormMenuType(i));
        return list;
    }();
    return types;
}

QString title(FormMenuType type)
{
    // There is no default case, so a compiler that checks enum switches can point out a new type
    // without a title. The empty return at the end covers values outside the enum.
    switch (type) {
    case FormMenuType::mainLang:
    case FormMenuType::mainAppStoreLang:
        return UIText::text(u"primary_language");
    case FormMenuType::soureLang:
    case FormMenuType::sourceAppStoreLangs:
        return UIText::text(u"source_language");
    case FormMenuType::supportLangs:
        return UIText::text(u"languages");
    case FormMenuType::supportAppStoreLangs:
        return UIText::text(u"support_languages");
    case FormMenuType::appStorePrimaryCategory:
        return UIText::text(u"category");
    case FormMenuType::appStorePrimaryCategoryOne:
    case FormMenuType::appStorePrimaryCategoryTwo:
    case FormMenuType::appStoreSecondCategoryOne:
    case FormMenuType::appStoreSecondCategoryTwo:
        return UIText::text(u"subcategory");
    case FormMenuType::appStoreSecondCategory:
        return UIText::text(u"secondary_category");
    // These two rows have no name of their own and show the same text as placeholderTitle().
    case FormMenuType::appStoreTranslateBar:
    case FormMenuType::ageForChildren:
        return UIText::text(u"please_choose");
    case FormMenuType::autoCodeTemplate:
        return UIText::text(u"template");
    case FormMenuType::localizeProjectType:
        return UIText::text(u"type");
    case FormMenuType::translateEngine:
        return UIText::text(u"translation_engine");
    case FormMenuType::translateServer:
        return UIText::text(u"server");
    case FormMenuType::openAIModel:
        return UIText::text(u"model");
    case FormMenuType::localizeProject:
        return UIText::text(u"folder");
    case FormMenuType::localXMLLang:
        return UIText::text(u"local_xml_lang");
    case FormMenuType::tab:
        return UIText::text(u"tab");
    }
    return {};
}

QString placeholderTitle(FormMenuType)
{
    return UIText::text(u"please_choose");
}

bool isMultiSelection(FormMenuType type)
{
    // Being multi-selection does not settle how items are enabled: of these two types,
    // autoEnablesItems() is true for supportLangs and false for supportAppStoreLangs.
    return type == FormMenuType::supportLangs || type == FormMenuType::supportAppStoreLangs;
}

bool autoEnablesItems(FormMenuType type)
{
    switch (type) {
    case FormMenuType::supportLangs:
    case FormMenuType::autoCodeTemplate:
    case FormMenuType::translateEngine:
    case FormMenuType::translateServer:
    case FormMenuType::openAIModel:
    case FormMenuType::tab:
        return true;
    // A type added to the enum lands here without a compiler warning and keeps the enabled flags
    // its items were given, so decide on it by hand.
    default:
        return false;
    }
}

bool hasPlaceholder(FormMenuType type)
{
    switch (type) {
    case FormMenuType::appStorePrimaryCategory:
    case FormMenuType::appStorePrimaryCategoryOne:
    case FormMenuType::appStorePrimaryCategoryTwo:
    case FormMenuType::appStoreSecondCategory:
    case FormMenuType::appStoreSecondCategoryOne:
    case FormMenuType::appStoreSecondCategoryTwo:
    case FormMenuType::appStoreTranslateBar:
    case FormMenuType::ageForChildren:
    // The only type that both starts with a placeholder and has its items enabled by validation.
    case FormMenuType::autoCodeTemplate:
    case FormMenuType::localizeProjectType:
    case FormMenuType::localizeProject:
    case FormMenuType::localXMLLang:
        return true;
    // New types get no placeholder unless they are listed above.
    default:
        return false;
    }
}

int titleWidth(FormMenuType type)
{
    // FormSegmentView::setField() uses the same two widths, 120 and 80. Changing them in one place
    // only would leave the title columns of menu and segment rows unequal.
    return type == FormMenuType::localXMLLang ? 120 : 80;
}

QString title(const AppStoreFormTitle &form)
{
    switch (form.kind) {
    case AppStoreFormTitle::appInfo:
    case AppStoreFormTitle::custome:
        // Only these two kinds show the carried text. With another kind it is ignored here but
        // still counts in operator==: a publish title carrying "x" looks the same as a plain one
        // yet compares unequal.
        return form.text;
    case AppStoreFormTitle::serverNoti:
        return UIText::text(u"server_notification");
    case AppStoreFormTitle::loginInfo:
        return UIText::text(u"sign_in");
    case AppStoreFormTitle::contactInfo:
        return UIText::text(u"contacts");
    case AppStoreFormTitle::translate:
        return UIText::text(u"translation");
    case AppStoreFormTitle::publish:
        return UIText::text(u"release");
    case AppStoreFormTitle::base:
        return UIText::text(u"basic_information");
    case AppStoreFormTitle::image:
        return UIText::text(u"image");
    case AppStoreFormTitle::string:
        return UIText::text(u"text");
    case AppStoreFormTitle::color:
        return UIText::text(u"color");
    case AppStoreFormTitle::project:
        return UIText::text(u"project");
    case AppStoreFormTitle::localizeFolders:
        return UIText::text(u"varnolt_folder");
    case AppStoreFormTitle::tab:
        return UIText::text(u"tab");
    case AppStoreFormTitle::config:
        return UIText::text(u"config");
    }
    return {};
}

QString title(AppStoreSegmentForm form)
{
    switch (form) {
    case AppStoreSegmentForm::publish:
        return UIText::text(u"release");
    case AppStoreSegmentForm::loadMode:
        return UIText::text(u"loading_mode");
    case AppStoreSegmentForm::localProjectType:
        // Empty on purpose: FormSegmentView hides its title label when it gets an empty string.
        return {};
    }
    return {};
}

QStringList segmentTitles(AppStoreSegmentForm form)
{
    // The position in the list is the number FormSegmentView passes to its action, and the first
    // entry is the one it preselects. Reordering or inserting labels therefore changes what the
    // numbers mean to the callers.
    switch (form) {
    case AppStoreSegmentForm::publish:
        return {UIText::text(u"auto"), UIText::text(u"manual"), UIText::text(u"time")};
    case AppStoreSegmentForm::loadMode:
        // The order is the reverse of publish: manual is 0 and auto is 1 here, while auto is 0 and
        // manual is 1 there. The two numberings cannot share a handler.
        return {UIText::text(u"manual"), UIText::text(u"auto")};
    case AppStoreSegmentForm::localProjectType:
        return {QStringLiteral("Xcode"), QStringLiteral("Android"), QStringLiteral("JSON")};
    }
    return {};
}

QString title(AppStoreButtonForm form)
{
    switch (form) {
    case AppStoreButtonForm::save:
        return UIText::text(u"save");
    // The trailing underscore is needed because delete is a C++ keyword.
    case AppStoreButtonForm::delete_:
        return UIText::text(u"delete");
    case AppStoreButtonForm::deleteProject:
        return UIText::text(u"delete_this_project");
    case AppStoreButtonForm::stopWatchProject:
        return UIText::text(u"stop");
    case AppStoreButtonForm::startWatchProject:
        return UIText::text(u"start");
    }
    return {};
}

// Returns a reference to a shared named colour, not a copy, so changing it would affect its other
// users too. FormButtonView resolves it to a concrete QColor for its own widget.
ColorAsset &bezelColor(AppStoreButtonForm form)
{
    switch (form) {
    case AppStoreButtonForm::save:
        return ColorName::info;
    case AppStoreButtonForm::delete_:
    case AppStoreButtonForm::deleteProject:
        return ColorName::error;
    case AppStoreButtonForm::stopWatchProject:
    case AppStoreButtonForm::startWatchProject:
        return ColorName::success;
    }
    // A reference has to refer to something, so a value outside the enum falls back to the save
    // colour.
    return ColorName::info;
}

const QList<AppStoreFormField> &allAppStoreFormFields()
{
    static const QList<AppStoreFormField> fields = [] {
        QList<AppStoreFormField> list;
        // Runs from appName (0) to baiduAppSecret (29), 30 entries in all. As with the menu types,
        // a new field has to be declared before the last one or this bound has to move with it.
        for (int i = 0; i <= int(AppStoreFormField::baiduAppSecret); ++i)
            list.append(AppStoreFormField(i));
        return list;
    }();
    return fields;
}

// An empty result means no limit, not a limit of zero, so callers have to test the optional before
// comparing lengths: appName gives 30, chatAPIKey gives nothing.
std::optional<int> maximumLength(AppStoreFormField field)
{
    using F = AppStoreFormField;
    switch (field) {
    case F::appName:
    case F::subTitle:
    case F::fileName:
    case F::projectName:
        return 30;
    case F::newContent:
    case F::desc:
    case F::loginNote:
        return 4000;
    case F::promotional:
        return 170;
    case F::keyword:
    case F::contactEmail:
    case F::version:
    case F::marketURL:
        return 100;
    case F::loginName:
    case F::loginPassword:
    case F::contactFirstName:
    case F::contactLastName:
        return 50;
    case F::contactPhone:
    case F::tabName:
        return 20;
    case F::privacyPolicyURL:
    case F::subscriptionStatusURL:
    case F::subscriptionStatusURLForSandbox:
    case F::copyright:
    case F::supportURL:
        return 255;
    case F::chatAPIKey:
    case F::chatAPIURL:
    case F::googlePrivateKeyId:
    case F::googlePrivateKey:
    case F::googleEmail:
    case F::baiduAppId:
    case F::baiduAppSecret:
        // These fields are listed one by one instead of under a default, so that a compiler
        // warning can still catch a new field nobody has chosen a limit for.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace varnolt
