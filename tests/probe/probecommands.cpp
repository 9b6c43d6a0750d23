/*
 * Holds the table that ties a subcommand's name to its usage text and to the function that runs
 * it. The functions share one signature, so a caller can pick a row and call through its pointer
 * with the parsed arguments and two streams. The usage texts are only words to print: what a
 * command accepts is decided by parseProbeArgs and by the command itself, so a change there has to
 * be carried over here by hand.
 */
#include "probecommands.h"

namespace varnolt::probe {

// Names are not unique: scan, rewrite and set each have a second row for JSON projects. Both rows
// of such a name point to the same function, so a search by name that stops at the first match
// still runs the right code, while help for one name has to gather all its rows. Keep the pointers
// of such rows equal.
const QList<ProbeCommand> &probeCommands()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls. Rows are filled by position: name, usage, entry point. A new option
    // that takes no value also has to be added to kFlags in the argument parser; without that,
    // parsing would take the next argument as its value.
    static const QList<ProbeCommand> commands{
        {QStringLiteral("scan"),
         QStringLiteral("scan --type ios --path <.xcodeproj> --root <folder> | "
                        "--type xml|android --language L --root <folder> <res folder>..."),
         &runScan},
        {QStringLiteral("rewrite"),
         QStringLiteral("rewrite [--source L] --type ios --path <.xcodeproj> --root <folder> | "
                        "--type xml|android --language L --root <folder> <res folder>..."),
         &runRewrite},
        {QStringLiteral("set"),
         QStringLiteral("set --type ios --path <.xcodeproj> --root <folder> --group <parent/name> --key K --lang L "
                        "--value V [--add] | --type xml|android --language L <res folder>... --group <res folder/name> ..."),
         &runSet},
        // JSON projects: the resource folders, each holding one folder per language.
        {QStringLiteral("scan"), QStringLiteral("scan --type json <resource folder>..."), &runScan},
        {QStringLiteral("rewrite"), QStringLiteral("rewrite [--source L] --type json <resource folder>..."), &runRewrite},
        {QStringLiteral("set"),
         QStringLiteral("set --type json <resource folder>... --group <resource folder>/<name> --key K --lang L "
                        "--value V [--add]"),
         &runSet},
        {QStringLiteral("sse"), QStringLiteral("sse --file <events> [--block N]"), &runSse},
        {QStringLiteral("chat"),
         QStringLiteral("chat [--client openai|azure|proxy] --model M --prompt P [--system S] [--timeout SECONDS] "
                        "(openai: --host URL; azure: --resource R --deployment D --api-version V [--endpoint URL]; "
                        "proxy: --host URL --public-key FILE [--server S]; key: VARNOLT_CHAT_KEY)"),
         &runChat},
        {QStringLiteral("call"),
         QStringLiteral("call --host URL --op chats|completions|edits|embeddings|images|model|models|moderations|"
                        "transcription|translation [--query FILE.json] [--audio FILE] (key: VARNOLT_CHAT_KEY)"),
         &runCall},
        {QStringLiteral("translate"),
         QStringLiteral("translate --type ios --path <.xcodeproj> --root <folder> --group <parent/name> "
                        "--scope cell|key|column|all --lang L[,L...] [--key K] [--source en] --engine echo|chat|baidu|google [--host URL] [--model M] [--google-key-file FILE] "
                        "(keys: VARNOLT_CHAT_KEY; baidu: VARNOLT_BAIDU_APPID, VARNOLT_BAIDU_KEY)"),
         &runTranslate},
        {QStringLiteral("proxy-token"), QStringLiteral("proxy-token --public-key FILE [--server default|azure_us|azure_ja]"),
         &runProxyToken},
        {QStringLiteral("fetch"), QStringLiteral("fetch --url URL [--leave-running]"), &runFetch},
        {QStringLiteral("ibstrings"), QStringLiteral("ibstrings <storyboard or xib>"), &runIbStrings},
        {QStringLiteral("add-language"),
         QStringLiteral("add-language --type ios --path <.xcodeproj> --root <folder> --lang L | "
                        "--type xml|android|json ... --lang L"),
         &runAddLanguage},
        {QStringLiteral("remove-language"),
         QStringLiteral("remove-language --type ios --path <.xcodeproj> --root <folder> --lang L | "
                        "--type xml|android|json ... --lang L"),
         &runRemoveLanguage},
        {QStringLiteral("add-key"),
         QStringLiteral("add-key --type T [--path P] [--root R] [folders...] --group <parent/name> --key K "
                        "--value V --source L [--comment C] [--module M]"),
         &runAddKey},
        {QStringLiteral("add-project"),
         QStringLiteral("add-project --type ios|xml|android|json --name N --root R [--path <.xcodeproj>] "
                        "[--folder F] [F...] [--lang L]"),
         &runAddProject},
    };
    return commands;
}

} // namespace varnolt::probe
