#include "probecommands.h"

namespace varnolt::probe {

const QList<ProbeCommand> &probeCommands()
{
    static const QList<ProbeCommand> commands{
        {QStringLiteral("scan"),
         QStringLiteral("scan --type ios --path <.xcodeproj> --root <folder> | "
                        "--type xml|android --language L --root <folder> <res folder>..."),
         &runScan},
        {QStringLiteral("rewrite"),
         QStringLiteral("rewrite --type ios --path <.xcodeproj> --root <folder> | "
                        "--type xml|android --language L --root <folder> <res folder>..."),
         &runRewrite},
        {QStringLiteral("set"),
         QStringLiteral("set --type ios --path <.xcodeproj> --root <folder> --group <parent/name> --key K --lang L "
                        "--value V [--add] | --type xml|android --language L <res folder>... --group <res folder/name> ..."),
         &runSet},
        {QStringLiteral("sse"), QStringLiteral("sse --file <events> [--block N]"), &runSse},
        {QStringLiteral("chat"),
         QStringLiteral("chat --host URL --model M --prompt P [--system S] [--timeout SECONDS] (key: VARNOLT_CHAT_KEY)"),
         &runChat},
        {QStringLiteral("call"),
         QStringLiteral("call --host URL --op chats|completions|edits|embeddings|images|model|models|moderations|"
                        "transcription|translation [--query FILE.json] [--audio FILE] (key: VARNOLT_CHAT_KEY)"),
         &runCall},
        {QStringLiteral("translate"),
         QStringLiteral("translate --type ios --path <.xcodeproj> --root <folder> --group <parent/name> "
                        "--scope cell|key|column|all --lang L[,L...] [--key K] [--source en] --engine echo"),
         &runTranslate},
        {QStringLiteral("add-language"),
         QStringLiteral("add-language --type ios --path <.xcodeproj> --root <folder> --lang L | "
                        "--type xml|android|json ... --lang L"),
         &runAddLanguage},
        {QStringLiteral("remove-language"),
         QStringLiteral("remove-language --type ios --path <.xcodeproj> --root <folder> --lang L | "
                        "--type xml|android|json ... --lang L"),
         &runRemoveLanguage},
    };
    return commands;
}

} // namespace varnolt::probe
