/*
 * Maps engines, models and languages to the strings that settings and translation services use,
 * and works out which languages an engine cannot serve. The chat and Baidu tables list what is
 * supported, while the Google one lists the exceptions. Lookups answer the text "none" for an
 * unsupported language, and the unsupported lists come from running those lookups over
 * Language::allCases(), so one table edit changes both. The tables are local statics, built at
 * first use and read-only afterwards.
 */
#include "translation/translatelanguages.h"

#include <QHash>

#include <functional>

namespace varnolt {

// Has to stay the inverse of translateEngineFromSetting(). The chat engine leaves the switch and
// takes the final return, so every path returns a name without a default label that would hide a
// newly added engine from compiler warnings.
QString rawValue(TranslateEngine engine)
{
    switch (engine) {
    case TranslateEngine::google:
        return QStringLiteral("google");
    case TranslateEngine::baidu:
        return QStringLiteral("baidu");
    case TranslateEngine::chatGPT:
        break;
    }
    return QStringLiteral("chatGPT");
}

// Case matters: "Google" or an empty setting falls through to the chat model just as an unknown
// name does.
TranslateEngine translateEngineFromSetting(const QString &setting)
{
    if (setting == u"google")
        return TranslateEngine::google;
    if (setting == u"baidu")
        return TranslateEngine::baidu;
    return TranslateEngine::chatGPT;
}

QString settingsPane(TranslateEngine engine)
{
    switch (engine) {
    case TranslateEngine::google:
        return QStringLiteral("account/google");
    case TranslateEngine::baidu:
        return QStringLiteral("account/baidu");
    case TranslateEngine::chatGPT:
        break;
    }
    // The chat tab by name: the pane alone would keep whichever tab was shown last.
    return QStringLiteral("account/chat");
}

namespace OpenAIModel {

// gpt3FromRawValue() searches this list, so a model left out of it is not recognised by its stored
// name and gets the fallback batch limit.
const QList<GPT3> &allGPT3()
{
    static const QList<GPT3> all{GPT3::gpt3_5Turbo, GPT3::gpt3_5Turbo_16k, GPT3::gpt4, GPT3::gpt4_1106,
                                 GPT3::gpt4_preview};
    return all;
}

// These strings are also what stored names are compared with, so changing one makes names saved
// earlier unrecognised. The "openai/" prefix is part of the name: "gpt-3.5-turbo" alone matches no
// model.
QString rawValue(GPT3 model)
{
    switch (model) {
    case GPT3::gpt3_5Turbo:
        return QStringLiteral("openai/gpt-3.5-turbo");
    case GPT3::gpt3_5Turbo_16k:
        return QStringLiteral("openai/gpt-3.5-turbo-16k");
    case GPT3::gpt4:
        return QStringLiteral("gpt-4");
    case GPT3::gpt4_1106:
        return QStringLiteral("gpt-4-1106-preview");
    case GPT3::gpt4_preview:
        break;
    }
    return QStringLiteral("gpt-4-turbo-preview");
}

// Anything but davinci gets the cushman name, so a third enumerator would need its own branch
// here.
QString rawValue(Codex model)
{
    return model == Codex::davinci ? QStringLiteral("code-davinci-002") : QStringLiteral("code-cushman-001");
}

// The enum has a single value, so the argument only selects the overload.
QString rawValue(Feature)
{
    return QStringLiteral("text-davinci-edit-001");
}

// Compares against rawValue() of each model instead of keeping a second table, so the two
// directions cannot drift apart.
std::optional<GPT3> gpt3FromRawValue(const QString &text)
{
    for (GPT3 model : allGPT3()) {
        if (rawValue(model) == text)
            return model;
    }
    return std::nullopt;
}

std::optional<Codex> codexFromRawValue(const QString &text)
{
    // There is no shared list of these models, so a new enumerator has to be added to this one to
    // be found.
    for (Codex model : {Codex::davinci, Codex::cushman}) {
        if (rawValue(model) == text)
            return model;
    }
    return std::nullopt;
}

std::optional<Feature> featureFromRawValue(const QString &text)
{
    if (text == rawValue(Feature::davinci))
        return Feature::davinci;
    return std::nullopt;
}

// The limit counts characters, not tokens. The three GPT-4 models share the final return of 1600,
// which is also what an unknown name ends up with.
int batchLimit(GPT3 model)
{
    switch (model) {
    case GPT3::gpt3_5Turbo:
        return 800;
    case GPT3::gpt3_5Turbo_16k:
        return 3200;
    case GPT3::gpt4:
    case GPT3::gpt4_1106:
    case GPT3::gpt4_preview:
        break;
    }
    return 1600;
}

int batchLimit(const QString &modelName)
{
    // An empty or unknown name gives no model, value_or() turns that into gpt4, and the limit is
    // 1600. A stored "openai/gpt-3.5-turbo-16k" is found and gives 3200.
    return batchLimit(gpt3FromRawValue(modelName).value_or(GPT3::gpt4));
}

} // namespace OpenAIModel

namespace {

using L = Language;

// The values are the languages' own codes, so the table really serves as a list of what is
// allowed. Regional variants count separately: L::english() is in it, L::englishUS() is not and
// comes out as "none".
const QHash<Language, QString> &chatCodes()
{
    // The lambda fills the map once, on the first call. C++ guarantees that initialising a local
    // static is thread-safe, so callers on several threads need no lock.
    static const QHash<Language, QString> codes = [] {
        QHash<Language, QString> map;
        for (Language language :
             {L::arabic(), L::chineseHongKong(), L::chinesePRC(), L::chineseSimplified(), L::chineseSimplifiedPRC(),
              L::chineseTaiwan(), L::chineseTraditional(), L::chineseTraditionalHongKong(),
              L::chineseTraditionalTaiwan(), L::czech(), L::danish(), L::dutch(), L::english(), L::finnish(),
              L::french(), L::german(), L::greek(), L::hindi(), L::hungarian(), L::indonesian(), L::italian(),
              L::japanese(), L::korean(), L::malay(), L::norwegian(), L::polish(), L::portuguese(), L::romanian(),
              L::russian(), L::slovak(), L::spanish(), L::swedish(), L::thai(), L::turkish(), L::ukrainian(),
              L::vietnamese()})
            map.insert(language, language.code());
        return map;
    }();
    return codes;
}

// A list of exceptions: a language missing here counts as supported and goes out under its own
// code. A language newly added to Language is therefore offered for Google until it is entered
// here, the reverse of the chat and Baidu tables.
const QList<Language> &googleUnsupported()
{
    static const QList<Language> list{
        L::base(), L::azerbaijani(), L::assamese(), L::bambara(), L::basque(), L::bislama(), L::belarusian(),
        L::bosnian(), L::chuukese(), L::corsican(), L::dogri(), L::efik(), L::esperanto(), L::fanti(), L::fijian(),
        L::filipino(), L::fon(), L::frisian(), L::georgian(), L::guarani(), L::gujarati(), L::galician(),
        L::hiligaynon(), L::hindiFiji(), L::hausa(), L::hawaiian(), L::iban(), L::iloko(), L::irish(),
        L::inuktitut(), L::javanese(), L::kamba(), L::kekchi(), L::kiribatiGilbertese(), L::kosraean(),
        L::kurdishCentral(), L::kyrgyz(), L::kurdish(), L::latin(), L::lingala(), L::luxembourgish(),
        L::marshallese(), L::marathi(), L::maori(), L::navajo(), L::nivacle(), L::norwegianBokmal(), L::odia(),
        L::palauan(), L::pohnpeian(), L::portugueseBrazil(), L::portuguesePortugal(), L::punjabi(), L::pashto(),
        L::swati(), L::scottishGaelic(), L::somali(), L::sindhi(), L::sundanese(), L::tahitian(), L::tokPisin(),
        L::tongan(), L::tshiluba(), L::tswana(), L::twi(), L::tajik(), L::tigrinya(), L::uzbek(), L::welsh(),
        L::yapese(), L::yiddish()};
    return list;
}

// Baidu uses codes of its own, so a language without a row is unsupported even if its usual code
// looks plausible. Several languages may share a code, as all the English variants share "en", so
// a code cannot be mapped back to one language. Similar names can differ too: chineseHongKong
// gives "yue", chineseTraditionalHongKong gives "cht".
const QHash<Language, QString> &baiduCodes()
{
    static const QHash<Language, QString> codes{
        {L::afrikaans(), QStringLiteral("afr")},
        {L::albanian(), QStringLiteral("alb")},
        {L::amharic(), QStringLiteral("amh")},
        {L::arabic(), QStringLiteral("ara")},
        {L::armenian(), QStringLiteral("arm")},
        {L::bengali(), QStringLiteral("ben")},
        {L::bislama(), QStringLiteral("bis")},
        {L::bulgarian(), QStringLiteral("bul")},
        {L::burmeseMyanmar(), QStringLiteral("bur")},
        {L::catalan(), QStringLiteral("cat")},
        {L::chineseHongKong(), QStringLiteral("yue")},
        {L::chinesePRC(), QStringLiteral("zh")},
        {L::chineseSimplified(), QStringLiteral("zh")},
        {L::chineseSimplifiedPRC(), QStringLiteral("zh")},
        {L::chineseTaiwan(), QStringLiteral("cht")},
        // Traditional Chinese; Baidu's "wyw" is Classical Chinese, another language.
        {L::chineseTraditional(), QStringLiteral("cht")},
        {L::chineseTraditionalHongKong(), QStringLiteral("cht")},
        {L::chineseTraditionalTaiwan(), QStringLiteral("cht")},
        {L::croatian(), QStringLiteral("hrv")},
        {L::czech(), QStringLiteral("cs")},
        {L::danish(), QStringLiteral("dan")},
        {L::dutch(), QStringLiteral("nl")},
        {L::english(), QStringLiteral("en")},
        {L::englishAustralia(), QStringLiteral("en")},
        {L::englishCanada(), QStringLiteral("en")},
        {L::englishIndia(), QStringLiteral("en")},
        {L::englishUK(), QStringLiteral("en")},
        {L::englishUS(), QStringLiteral("en")},
        {L::estonian(), QStringLiteral("est")},
        {L::filipino(), QStringLiteral("fil")},
        {L::finnish(), QStringLiteral("fin")},
        {L::french(), QStringLiteral("fra")},
        {L::frenchCanada(), QStringLiteral("frn")},
        {L::frenchFrance(), QStringLiteral("fra")},
        {L::georgian(), QStringLiteral("geo")},
        {L::german(), QStringLiteral("de")},
        {L::guarani(), QStringLiteral("grn")},
        {L::haitianCreole(), QStringLiteral("ht")},
        {L::hebrew(), QStringLiteral("heb")},
        {L::hiligaynon(), QStringLiteral("hil")},
        {L::hindi(), QStringLiteral("hi")},
        {L::hmong(), QStringLiteral("hmn")},
        {L::hungarian(), QStringLiteral("hu")},
        {L::icelandic(), QStringLiteral("ice")},
        {L::igbo(), QStringLiteral("ibo")},
        {L::indonesian(), QStringLiteral("id")},
        {L::italian(), QStringLiteral("it")},
        {L::japanese(), QStringLiteral("jp")},
        {L::kannada(), QStringLiteral("kan")},
        {L::khmer(), QStringLiteral("hkm")},
        {L::kinyarwanda(), QStringLiteral("kin")},
        {L::kiribatiGilbertese(), QStringLiteral("kir")},
        {L::korean(), QStringLiteral("kor")},
        {L::kurdishCentral(), QStringLiteral("kur")},
        {L::lao(), QStringLiteral("lao")},
        {L::latvian(), QStringLiteral("lat")},
        {L::lingala(), QStringLiteral("lin")},
        {L::lithuanian(), QStringLiteral("lit")},
        {L::macedonian(), QStringLiteral("mac")},
        {L::malagasy(), QStringLiteral("mg")},
        {L::malay(), QStringLiteral("may")},
        {L::malayalam(), QStringLiteral("mal")},
        {L::maltese(), QStringLiteral("mlt")},
        {L::marshallese(), QStringLiteral("mah")},
        {L::nepali(), QStringLiteral("nep")},
        {L::norwegian(), QStringLiteral("nor")},
        {L::persianFarsi(), QStringLiteral("per")},
        {L::polish(), QStringLiteral("pl")},
        {L::portuguese(), QStringLiteral("pt")},
        {L::portugueseBrazil(), QStringLiteral("pot")},
        {L::portuguesePortugal(), QStringLiteral("pt")},
        {L::romanian(), QStringLiteral("rom")},
        {L::russian(), QStringLiteral("ru")},
        {L::samoan(), QStringLiteral("sm")},
        {L::serbian(), QStringLiteral("srp")},
        {L::sinhala(), QStringLiteral("sin")},
        {L::slovak(), QStringLiteral("sk")},
        {L::slovenian(), QStringLiteral("slo")},
        {L::sothoSouthern(), QStringLiteral("sot")},
        {L::spanish(), QStringLiteral("spa")},
        {L::spanishLatinAmerica(), QStringLiteral("spa")},
        {L::spanishMexico(), QStringLiteral("spa")},
        {L::spanishSpain(), QStringLiteral("spa")},
        {L::spanishUS(), QStringLiteral("spa")},
        {L::swahili(), QStringLiteral("swa")},
        {L::swedish(), QStringLiteral("swe")},
        {L::tamil(), QStringLiteral("tam")},
        {L::telugu(), QStringLiteral("tel")},
        {L::thai(), QStringLiteral("th")},
        {L::turkish(), QStringLiteral("tr")},
        {L::twi(), QStringLiteral("twi")},
        {L::ukrainian(), QStringLiteral("ukr")},
        {L::urdu(), QStringLiteral("urd")},
        {L::vietnamese(), QStringLiteral("vie")},
        {L::xhosa(), QStringLiteral("xho")},
        {L::yoruba(), QStringLiteral("yor")},
        {L::zulu(), QStringLiteral("zul")},
    };
    return codes;
}

// Asks the given lookup about each known language and collects the refusals. The result follows
// the order of Language::allCases(), not the order of the engine's own table.
QList<Language> withCode(const std::function<QString(Language)> &code)
{
    QList<Language> list;
    for (Language language : Language::allCases()) {
        // The marker must match the lookups' fallback text exactly. If one lookup used another
        // word, that engine's list would come out empty and its unsupported languages would pass
        // the check before translation.
        if (code(language) == u"none")
            list.append(language);
    }
    return list;
}

} // namespace

QString chatCode(Language language)
{
    return chatCodes().value(language, QStringLiteral("none"));
}

// Membership goes by the exact language, so portugueseBrazil gives "none" while portuguese keeps
// its own code. The search is linear, which is fine for single lookups but adds up when repeated
// over all languages.
QString googleCode(Language language)
{
    return googleUnsupported().contains(language) ? QStringLiteral("none") : language.code();
}

// Japanese gives "jp" and not the usual "ja", so callers must not replace this with
// language.code(). A language without a row, such as base, gives "none".
QString baiduCode(Language language)
{
    return baiduCodes().value(language, QStringLiteral("none"));
}

// Built anew on each call, like the lists of the other two engines, so a caller that tests many
// languages should keep the result.
QList<Language> chatUnsupportedLanguages()
{
    return withCode(&chatCode);
}

QList<Language> googleUnsupportedLanguages()
{
    return withCode(&googleCode);
}

QList<Language> baiduUnsupportedLanguages()
{
    return withCode(&baiduCode);
}

// An engine value without a case of its own gets the chat list, the same fallback that
// translateEngineFromSetting() uses.
QList<Language> unsupportedLanguages(TranslateEngine engine)
{
    switch (engine) {
    case TranslateEngine::google:
        return googleUnsupportedLanguages();
    case TranslateEngine::baidu:
        return baiduUnsupportedLanguages();
    case TranslateEngine::chatGPT:
        break;
    }
    return chatUnsupportedLanguages();
}

} // namespace varnolt
