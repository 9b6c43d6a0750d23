#pragma once

#include "uikit/imageassets.h" // IgnoreMenuItemIdentifier

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnolt {

class ColorAsset;

/// Which menu a form menu row shows; it decides the row's title, whether the menu checks several
/// items (a pull-down), whether its items are enabled by validation and whether it starts with a
/// "Please choose" placeholder.
enum class FormMenuType {
    mainLang,
    soureLang,
    supportLangs,
    mainAppStoreLang,
    supportAppStoreLangs,
    sourceAppStoreLangs,
    appStorePrimaryCategory,
    appStorePrimaryCategoryOne,
    appStorePrimaryCategoryTwo,
    appStoreSecondCategory,
    appStoreSecondCategoryOne,
    appStoreSecondCategoryTwo,
    appStoreTranslateBar,
    ageForChildren,
    autoCodeTemplate,
    localizeProjectType,
    translateEngine,
    translateServer,
    openAIModel,
    localizeProject,
    localXMLLang,
    tab,
};

/// Every menu type, in declaration order.
const QList<FormMenuType> &allFormMenuTypes();
/// The row's title, from the catalogue.
QString title(FormMenuType type);
/// The title of the placeholder item ("Please choose").
QString placeholderTitle(FormMenuType type);
/// Several items checked at once, in a pull-down button.
bool isMultiSelection(FormMenuType type);
/// The menu enables its items by validation when it opens instead of keeping the flags given.
bool autoEnablesItems(FormMenuType type);
/// The menu starts with a "Please choose" placeholder unless the items carry one.
bool hasPlaceholder(FormMenuType type);
/// The width of the row's title column.
int titleWidth(FormMenuType type);

/// The title of a form section; `appInfo` and `custome` carry their own text.
struct AppStoreFormTitle {
    enum Kind {
        appInfo,
        custome,
        serverNoti,
        loginInfo,
        contactInfo,
        translate,
        publish,
        base,
        image,
        string,
        color,
        project,
        localizeFolders,
        tab,
        config,
    };

    Kind kind = serverNoti;
    QString text; ///< the carried text of `appInfo` and `custome`

    AppStoreFormTitle(Kind kind, QString text = {}) : kind(kind), text(std::move(text)) {}
    friend bool operator==(const AppStoreFormTitle &, const AppStoreFormTitle &) = default;
};

QString title(const AppStoreFormTitle &form);

/// A segmented choice of a form.
enum class AppStoreSegmentForm { publish, loadMode, localProjectType };

/// The row's title; empty for `localProjectType`.
QString title(AppStoreSegmentForm form);
/// The labels of the segments, in order. The project kinds are plain names in every language.
QStringList segmentTitles(AppStoreSegmentForm form);

/// A button of a form.
enum class AppStoreButtonForm { save, delete_, deleteProject, stopWatchProject, startWatchProject };

QString title(AppStoreButtonForm form);
/// The named colour of the button's bezel.
ColorAsset &bezelColor(AppStoreButtonForm form);

/// The text field of a form field row.
enum class AppStoreFormField {
    appName,
    subTitle,
    newContent,
    promotional,
    desc,
    keyword,
    loginName,
    loginPassword,
    loginNote,
    contactFirstName,
    contactLastName,
    contactPhone,
    contactEmail,
    privacyPolicyURL,
    subscriptionStatusURL,
    subscriptionStatusURLForSandbox,
    copyright,
    version,
    supportURL,
    marketURL,
    fileName,
    projectName,
    tabName,
    chatAPIKey,
    chatAPIURL,
    googlePrivateKeyId,
    googlePrivateKey,
    googleEmail,
    baiduAppId,
    baiduAppSecret,
};

/// Every field, in declaration order.
const QList<AppStoreFormField> &allAppStoreFormFields();
/// The most characters (as the user sees them) the field holds; none for the keys and
/// addresses of the translation services.
std::optional<int> maximumLength(AppStoreFormField field);

enum class FormCheckField { customeConfigFile };
enum class AppStoreDatePickerForm { publish };
enum class AppStoreRadioForm { notifyVersion };

} // namespace varnolt
