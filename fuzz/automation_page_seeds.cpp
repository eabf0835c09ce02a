// Writes seed scripts for the page-call fuzz target: every member by name on
// the root object, and the front end's way to a match (the executor server,
// the match executor, executing the game, the event tables, the loading
// reports). The script format is the fuzz target's: per call an op byte (bit
// 0 name by number, bit 1 any id, bit 2 no result, bit 3 no argument array),
// the object, the name, the call kind, the argument count, the arguments.
#include "automation_page_script.h"
#include "bytewrite/bytewrite.h"

#include <cstring>
#include <string>

namespace {

unsigned NameIndex(const char* name) {
    for (unsigned i = 0; i < PAGESCRIPT_kNameCount; ++i)
        if (std::strcmp(PAGESCRIPT_kNames[i], name) == 0)
            return i;
    return 0;
}

// One call by name on pool object `object` with integer or table arguments.
void Call(bytewrite::Bytes& out, unsigned object, const char* name, int kind,
          std::initializer_list<std::int32_t> ints, bool table = false) {
    bytewrite::Append8(out, 1);
    bytewrite::Append8(out, object);
    bytewrite::Append8(out, NameIndex(name));
    bytewrite::Append8(out, std::uint32_t(kind));
    bytewrite::Append8(out, std::uint32_t(table ? 1 : ints.size()));
    if (table) {
        bytewrite::Append8(out, 9);
        bytewrite::Append32(out, 0);
        bytewrite::Append8(out, 100); // the fuzz target's event table
        return;
    }
    for (std::int32_t v : ints) {
        bytewrite::Append8(out, 3);
        bytewrite::Append32(out, std::uint32_t(v));
        bytewrite::Append8(out, 0);
    }
}

// One call on the settings object (op bit 4: no object byte).
void CallSettings(bytewrite::Bytes& out, const char* name, int kind,
                  std::initializer_list<std::int32_t> ints) {
    bytewrite::Append8(out, 0x11);
    bytewrite::Append8(out, NameIndex(name));
    bytewrite::Append8(out, std::uint32_t(kind));
    bytewrite::Append8(out, std::uint32_t(ints.size()));
    for (std::int32_t v : ints) {
        bytewrite::Append8(out, 3);
        bytewrite::Append32(out, std::uint32_t(v));
        bytewrite::Append8(out, 0);
    }
}

// One call on the root with one text argument.
void CallText(bytewrite::Bytes& out, const char* name, int kind, const std::string& text) {
    bytewrite::Append8(out, 1);
    bytewrite::Append8(out, 0);
    bytewrite::Append8(out, NameIndex(name));
    bytewrite::Append8(out, std::uint32_t(kind));
    bytewrite::Append8(out, 1);
    bytewrite::Append8(out, 8);
    bytewrite::Append32(out, 1); // odd: the text follows
    bytewrite::Append8(out, std::uint32_t(text.size()));
    for (unsigned char c : text) {
        bytewrite::Append8(out, c);
        bytewrite::Append8(out, 0);
    }
    bytewrite::Append8(out, 0);
}

// One call without arguments by its name spelled out (op bit 0 clear) on
// pool object `object`, for members outside the numbered list (the comm
// object's).
void Named(bytewrite::Bytes& out, unsigned object, const char* name, int kind,
           std::initializer_list<std::int32_t> ints = {}) {
    bytewrite::Append8(out, 0);
    bytewrite::Append8(out, object);
    for (const char* c = name; *c; ++c)
        bytewrite::Append8(out, std::uint8_t(*c));
    bytewrite::Append8(out, 0);
    bytewrite::Append8(out, std::uint32_t(kind));
    bytewrite::Append8(out, std::uint32_t(ints.size()));
    for (std::int32_t v : ints) {
        bytewrite::Append8(out, 3);
        bytewrite::Append32(out, std::uint32_t(v));
        bytewrite::Append8(out, 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    bytewrite::Bytes all;
    for (unsigned i = 0; i < PAGESCRIPT_kNameCount; ++i)
        Call(all, 0, PAGESCRIPT_kNames[i], i % 2 ? 1 : 2, {});
    bytewrite::WriteFile(dir + "/seed_every_member", all);

    bytewrite::Bytes match;
    Call(match, 0, "SetGlobalEventTable", 1, {}, true);
    Call(match, 0, "SetLocalEventTable", 1, {}, true);
    Call(match, 0, "TitleComplete", 1, {});
    Call(match, 0, "MainLoaded", 1, {});
    Call(match, 0, "ExecutorServerInterface", 2, {}); // pool object 1
    Call(match, 1, "LoadExecutorInternal", 1, {0});
    Call(match, 1, "ExecutorDispatch", 2, {}); // pool object 2
    Call(match, 2, "GameStatInterface", 2, {});
    Call(match, 2, "ExecuteGame", 1, {0, 0});
    Call(match, 1, "LoadExecutorInternal", 1, {1});
    Call(match, 1, "ExecutorDispatch", 2, {});
    Call(match, 3, "ExecuteGame", 1, {});
    Call(match, 0, "LoadScreenLoaded", 1, {});
    Call(match, 0, "RemoveLocalEventTable", 1, {});
    Call(match, 0, "RestoreGameState", 1, {});
    Call(match, 0, "Quit", 1, {});
    bytewrite::WriteFile(dir + "/seed_to_a_match", match);

    bytewrite::Bytes settings;
    CallSettings(settings, "GetResolutionList", 1, {});
    CallSettings(settings, "Level", 4, {2});
    CallSettings(settings, "ClockSpeed", 4, {21});
    CallSettings(settings, "GameSpeed", 4, {7});
    CallSettings(settings, "GameSpeed", 2, {});
    CallSettings(settings, "MusicVolume", 4, {10});
    CallSettings(settings, "Resolution", 4, {9});
    CallSettings(settings, "RestoreDefaultAIOptions", 1, {});
    CallSettings(settings, "SaveSettings", 1, {});
    bytewrite::WriteFile(dir + "/seed_settings", settings);

    bytewrite::Bytes texts;
    CallText(texts, "BrowserState", 4, "season:3");
    CallText(texts, "OnlinGameState", 4, "hosting");
    CallText(texts, "GetTextFile", 1, "../secret.txt");
    CallText(texts, "GetTextFile", 1, "zrv/html/main.js");
    CallText(texts, "GetLocalizedText", 1, "12");
    Call(texts, 0, "GetLocalizedText", 1, {0, 4739, 1});
    Call(texts, 0, "ActiveLanguage", 4, {5});
    bytewrite::WriteFile(dir + "/seed_texts", texts);

    // A script that shows the chat of whatever session there is: a session
    // an earlier input left was listened on by the next input's comm object,
    // freed with it and written into by the one after. (No seed hosts or
    // joins: those open sockets on the machine's own addresses.)
    bytewrite::Bytes chat;
    Call(chat, 0, "CommInterface", 2, {});
    Named(chat, 1, "InitGameChat", 1);
    Named(chat, 1, "GetGameChatUsers", 1);
    Named(chat, 1, "GetGameChat", 1);
    bytewrite::WriteFile(dir + "/seed_chat_on_any_session", chat);

    // A franchise's creation: its fantasy draft and its manager's profile;
    // then the league's update object and the comm object's server list.
    bytewrite::Bytes creation;
    Call(creation, 0, "LeagueServerInterface", 2, {}); // pool object 1
    Named(creation, 1, "CreateLeagueInternal", 1, {7});
    Named(creation, 1, "LeagueDispatch", 2);  // pool object 2
    Named(creation, 2, "CreateInterface", 2); // pool object 3
    Named(creation, 3, "EnterCreate", 1, {0});
    Named(creation, 3, "InitFantasyDraft", 1);
    Named(creation, 3, "AutoFantasyDraftOnePick", 1);
    Named(creation, 3, "DraftPlayerToTeam", 1, {0, 1});
    Named(creation, 3, "SwapFantasyDraftTeamPositions", 1, {0, 1});
    Named(creation, 3, "FantasyTeamDrafted", 2, {0, 0});
    Named(creation, 3, "GMCreateInterface", 2); // pool object 4
    Named(creation, 4, "TeamStaff", 2, {0, 1});
    Named(creation, 4, "HumanTeam", 4, {3});
    Named(creation, 3, "AutoCompleteFantasyDraft", 1);
    Named(creation, 3, "ExitCreate", 1);
    Named(creation, 2, "State", 4, {2});
    Named(creation, 2, "UpdateInterface", 2); // pool object 5
    Named(creation, 5, "EnterUpdate", 1);
    Named(creation, 5, "AcquireTeam", 1, {1});
    Named(creation, 5, "TeamHasPassword", 1, {40});
    Named(creation, 5, "ExitUpdate", 1);
    Call(creation, 0, "CommInterface", 2, {}); // pool object 6
    Named(creation, 6, "InitServerGrid", 1, {0, 0, 0});
    Named(creation, 6, "RefreshServerGrid", 1);
    Named(creation, 6, "JoinSelectedServer", 1);
    Named(creation, 6, "ShutdownServerGrid", 1);
    bytewrite::WriteFile(dir + "/seed_franchise_creation", creation);
    return 0;
}
