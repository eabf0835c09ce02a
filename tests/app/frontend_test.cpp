// The program without arguments: the front end's pages in headless chromium,
// their buttons pressed as a person presses them, the match they start shown
// in an offscreen window, and the front end back after it. Skipped only where
// chromium is not installed.
#include "support/free_ports.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/chromium", X_OK) != 0)
            GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the front "
                            "end's tests need it";
        ASSERT_EQ(std::system(
                      ("cp -r " + std::string(HOCKEY_TEST_CONTENT) + " " + (dir / "tree")).c_str()),
                  0);
    }
    // The environment of a run: its own settings, instance lock, cache (the
    // browser's profile) and pictures (a folder the run makes); an offscreen
    // window; no display.
    std::string environment(const std::string& script) const {
        std::ostringstream c;
        c << "cd " << (dir / "tree") << " && exec env -u DISPLAY -u WAYLAND_DISPLAY"
          << " XDG_CONFIG_HOME=" << dir.path() << " XDG_DATA_HOME=" << dir.path()
          << " XDG_RUNTIME_DIR=" << dir.path() << " XDG_CACHE_HOME=" << (dir / "cache")
          << " HOME=" << dir.path() << " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy"
          << " HOCKEY_AUDIO=null LSAN_OPTIONS=detect_leaks=0 HOCKEY_BROWSER=headless"
          << " HOCKEY_FRONTEND_SHOTS=" << (dir / "shots");
        if (!script.empty())
            c << " HOCKEY_FRONTEND='" << script << "'";
        c << " " << HOCKEY_BINARY;
        return c.str();
    }
    // The program over a page script, its output kept in the run's folder
    // under name: whether it ended well, and what it printed.
    bool play(const std::string& script, const std::string& name, int seconds,
              std::string* out) const {
        const std::string log = dir / name;
        const int status = std::system(("timeout " + std::to_string(seconds) + " sh -c \"" +
                                        environment(script) + "\" >" + log + " 2>&1")
                                           .c_str());
        *out = readAll(log);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    testsupport::TempDir dir;
};

// Title, main menu, the exhibition's set-up and Play, the loading pages, a
// computer match of 120 ticks in the window, the return page and the main
// menu again; then the league screen's Play of today's game of a person in
// a saved league, played the same way; the menu's Quit ends the program:
// every page photographed as it reports, the set-ups as they show.
TEST_F(FrontEnd, TheExhibitionAndLeagueButtonsPlayMatchesAndTheFrontEndComesBack) {
    const std::string league = std::string(HOCKEY_SEASONRUN) + " " + (dir / "tree") + " " +
                               dir.path() + " create 3 Ice 0 0 >/dev/null";
    ASSERT_EQ(std::system(league.c_str()), 0);
    std::string out;
    ASSERT_TRUE(play("match:120 league:3:Ice:120 quit", "run.log", 600, &out)) << out;
    EXPECT_NE(out.find("last match: score "), std::string::npos) << out;
    EXPECT_NE(out.find(" ticks 120\n"), std::string::npos) << out;
    EXPECT_NE(out.find("without its sandbox"), std::string::npos) << "said when run as root";
    // Each page as it reported (the title and the main menu three times: the
    // return page brings the menu back after each match), then the first
    // match's frame.
    const std::vector<std::string> shots = listFolder(dir / "shots");
    std::map<std::string, int> pages;
    for (const std::string& shot : shots) {
        pages[shot.substr(shot.find('-') + 1)] += 1;
        EXPECT_EQ(readAll(dir / ("shots/" + shot)).substr(0, 4), "\x89PNG") << shot;
    }
    const std::map<std::string, int> expected = {
        {"MainBrowser.png", 3},  {"MainBrowser-exhibition.png", 1}, {"MainBrowser-league.png", 1},
        {"TitleBrowser.png", 3}, {"Load1Browser.png", 2},           {"Load2Browser.png", 2},
        {"match.png", 1}};
    EXPECT_EQ(pages, expected) << out;
    // Each set-up was photographed as it showed, before Play loaded its match.
    for (const char* screen : {"-MainBrowser-exhibition.png", "-MainBrowser-league.png"}) {
        const auto setUp = std::find_if(shots.begin(), shots.end(),
                                        [&](const std::string& s) { return s.ends_with(screen); });
        ASSERT_NE(setUp, shots.end()) << screen;
        ASSERT_NE(setUp + 1, shots.end()) << screen;
        EXPECT_TRUE((setUp + 1)->ends_with("-Load1Browser.png")) << *(setUp + 1);
    }
    // The program's settings were written on the way out.
    EXPECT_TRUE(std::ifstream(dir / "zrv2004/settings.ini").good());
}

// What a run printed for "read:ID": the element's text (a table's rows
// apart by " / "), "" when not read.
std::string pageText(const std::string& out, const std::string& id) {
    const std::string mark = "page " + id + ": ";
    const std::size_t at = out.find(mark);
    if (at == std::string::npos)
        return "";
    const std::size_t end = out.find('\n', at);
    return out.substr(at + mark.size(),
                      end == std::string::npos ? std::string::npos : end - at - mark.size());
}

// Every "read:ID" of a run in order.
std::vector<std::string> pageTexts(const std::string& out, const std::string& id) {
    std::vector<std::string> texts;
    const std::string mark = "page " + id + ": ";
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        const std::size_t end = out.find('\n', at);
        texts.push_back(out.substr(at + mark.size(), end == std::string::npos
                                                         ? std::string::npos
                                                         : end - at - mark.size()));
    }
    return texts;
}

// Text cut at each "by".
std::vector<std::string> split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// The settings and creation screens as a person uses them, in two runs of
// the program: the first changes the music's volume and the shoot key (X,
// held in the page while the controls wait for it, which the saucer pass
// had), saves the controls, starts the music import, creates a player on a
// team through the views of his screen (his figure framed anew on each part
// of his looks chosen), opens him again to find what was chosen kept, is
// refused a new player of his names, copies him into a second player who
// has his ratings, is refused deleting him (he is on a team), finds him in
// the team's roster, and tries to save a custom team of one player; the
// second, started afresh, shows the volume and the key as they were left.
TEST_F(FrontEnd, SettingsControlsAndACreatedPlayerHoldThroughThePages) {
    const auto run = [&](const std::string& script, const std::string& name) {
        std::string out;
        EXPECT_TRUE(play(script, name, 300, &out)) << out;
        return out;
    };
    const std::string first =
        run("press:settings choose:music-volume:3 press:music-import read:settings-note "
            "press:controls press:bind-3 hold:KeyX press:controls-save read:bind-3 read:bind-2 "
            "read:controls-note shot:controls press:controls-back press:settings-back "
            "press:create-player read:cp-picture choose:cp-first:Al choose:cp-last:Zed "
            "choose:cp-team:1 choose:cp-position:0 choose:cp-pbp:5 press:cp-hear read:cp-note "
            "read:cp-pbp choose:cp-year:1980 choose:cp-height:75 press:cp-view-2 "
            "choose:cp-stick:2 read:cp-picture choose:cp-skates:3 read:cp-picture "
            "press:cp-view-1 choose:cp-helmet:3 choose:cp-visor:1 press:cp-view-3 "
            "choose:cp-style:4 choose:cp-speed:80 choose:cp-agility:77 press:cp-view-5 "
            "choose:cp-fighting:30 choose:cp-injury:5 press:cp-save read:cp-note read:cp-grid "
            "shot:create-player press:cp-grid-2 press:cp-edit read:cp-mode read:cp-year "
            "read:cp-height read:cp-stick read:cp-skates read:cp-helmet read:cp-visor "
            "read:cp-speed read:cp-agility read:cp-fighting read:cp-injury press:cp-new "
            "choose:cp-first:Al choose:cp-last:Zed press:cp-save read:cp-note press:cp-clone "
            "read:cp-note choose:cp-first:Bo press:cp-save read:cp-note read:cp-grid "
            "press:cp-grid-3 press:cp-edit read:cp-speed read:cp-agility read:cp-fighting "
            "read:cp-injury press:cp-grid-2 press:cp-delete read:cp-note "
            "press:cp-back press:roster choose:roster-team:1 read:roster-grid shot:roster "
            "press:roster-back press:create-team choose:ct-name:Northmen choose:ct-period:4 "
            "read:ct-period choose:ct-from:1 "
            "press:ct-league-0 press:ct-add read:ct-status press:ct-save read:ct-note "
            "press:ct-back quit",
            "first.log");
    // The import of one's own music starts (there is nothing to import).
    EXPECT_EQ(pageText(first, "settings-note"), "") << first;
    // X was the saucer pass's key: it moved to the shot.
    EXPECT_EQ(pageText(first, "bind-3"), "Shoot: X") << first;
    EXPECT_EQ(pageText(first, "bind-2"), "Saucer pass / poke check: -") << first;
    EXPECT_EQ(pageText(first, "controls-note"), "Saved") << first;
    // The commentary's name chosen and heard, the player saved; a second of
    // his names refused, a copy of him saved under other names, deleting him
    // refused.
    EXPECT_EQ(pageText(first, "cp-pbp"), "5") << first;
    EXPECT_EQ(
        pageTexts(first, "cp-note"),
        (std::vector<std::string>{
            "", "Saved", "A created player is named Al Zed already: give this one other names",
            "Copied from Al Zed: give the new player his own names", "Saved",
            "Only a created free agent can be deleted"}))
        << first;
    // The created players: the content's two, then Al and his copy Bo.
    const std::vector<std::string> lists = pageTexts(first, "cp-grid");
    ASSERT_EQ(lists.size(), 2u) << first;
    const std::vector<std::string> created = split(lists[1], " / ");
    ASSERT_EQ(created.size(), 5u) << lists[1];
    EXPECT_EQ(created[3].rfind("Zed, Al ", 0), 0u) << lists[1];
    EXPECT_EQ(created[4].rfind("Zed, Bo ", 0), 0u) << lists[1];
    // Opened again, Al has what was chosen for him; Bo has his ratings.
    EXPECT_EQ(pageText(first, "cp-mode"), "Editing a created player") << first;
    const std::map<std::string, std::string> kept = {{"cp-year", "1980"}, {"cp-height", "75"},
                                                     {"cp-stick", "2"},   {"cp-skates", "3"},
                                                     {"cp-helmet", "3"},  {"cp-visor", "1"}};
    for (const auto& [id, value] : kept)
        EXPECT_EQ(pageText(first, id), value) << id;
    const std::map<std::string, std::string> rated = {
        {"cp-speed", "80"}, {"cp-agility", "77"}, {"cp-fighting", "30"}, {"cp-injury", "5"}};
    for (const auto& [id, value] : rated)
        EXPECT_EQ(pageTexts(first, id), (std::vector<std::string>{value, value})) << id;
    // The player's figure: a picture of the preview's size, a figure on its
    // backdrop, framed anew on his stick, then on his skates (the figure
    // moves a little between frames; a new framing changes thousands of
    // pixels).
    const std::vector<std::string> pictures = pageTexts(first, "cp-picture");
    ASSERT_EQ(pictures.size(), 3u) << first;
    std::vector<int> unlike;
    for (const std::string& picture : pictures) {
        int width = 0, height = 0, n = 0;
        EXPECT_EQ(std::sscanf(picture.c_str(), "%dx%d %d", &width, &height, &n), 3) << picture;
        EXPECT_EQ(width, 222);
        EXPECT_EQ(height, 300);
        EXPECT_GT(n, 500) << "a blank picture";
        unlike.push_back(n);
    }
    EXPECT_GT(std::abs(unlike[1] - unlike[0]), 1000) << "the stick's side";
    EXPECT_GT(std::abs(unlike[2] - unlike[1]), 1000) << "the skates";
    EXPECT_NE(pageText(first, "roster-grid").find("A. Zed"), std::string::npos) << first;
    // One player is no team: the object's refusal is said on the page.
    EXPECT_NE(pageText(first, "ct-status"), "0 forwards, 0 defence, 0 goalies") << first;
    EXPECT_EQ(pageText(first, "ct-note"), "A team needs at least 18 skaters") << first;
    EXPECT_EQ(pageText(first, "ct-period"), "4") << "the period horn kept";
    for (const char* shot : {"-MainBrowser-controls.png", "-MainBrowser-create-player.png",
                             "-MainBrowser-roster.png"}) {
        const std::vector<std::string> shots = listFolder(dir / "shots");
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const std::string& s) {
            return s.ends_with(shot);
        })) << shot;
    }

    const std::string second =
        run("press:settings read:music-volume press:controls read:bind-3 quit", "second.log");
    EXPECT_EQ(pageText(second, "music-volume"), "3") << second;
    EXPECT_EQ(pageText(second, "bind-3"), "Shoot: X") << second;
}

// The figures of a grid's row as the page shows them (blanks apart).
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    for (const std::string& cell : split(row, " "))
        if (!cell.empty())
            out.push_back(cell);
    return out;
}

// A league made and run from its pages in one run of the program: a season
// created on the creation screen, three days simulated in season central
// (the screen waits for the simulation's end) and on to a date, its standings, schedule with
// a day's results and a box score, leaders, news and statistics read, a
// team's strategies changed and saved; the league opened
// again from the saved leagues' list where the simulation left it, with the
// strategies as they were saved; a playoff
// round before the playoffs and a second league of the same name refused on
// the page. Then a short season simulated to the end of its regular season,
// a second start refused while that runs; its playoffs simulated, their
// bracket, champion and the team award read.
TEST_F(FrontEnd, ALeagueIsCreatedSimulatedAndReadThroughItsPages) {
    const std::string script =
        "press:leagues read:lg-note press:lg-create choose:lc-name:Ice press:lc-create "
        "read:sc-date choose:sc-days:3 press:sc-sim read:sc-note read:sc-date shot:central "
        "choose:sc-to-month:10 choose:sc-to-day:6 press:sc-sim-to read:sc-date "
        "press:sc-standings read:st-grid shot:standings choose:st-view:league read:st-grid "
        "press:st-back "
        "press:sc-schedule choose:sd-month:10 read:sd-grid press:sd-grid-0 press:sd-day "
        "read:sd-day-grid press:sd-day-grid-0 press:sd-box read:sd-box-grid shot:schedule "
        "press:sd-back press:sc-leaders read:ld-grid press:ld-back press:sc-news read:nw-grid "
        "press:nw-back press:sc-stats read:ss-teams read:ss-players shot:stats press:ss-back "
        "press:sc-team read:tm-pp read:tm-off-3 choose:tm-pp:2 choose:tm-off-3:2 read:tm-note "
        "press:tm-save read:tm-note shot:team press:tm-back "
        "press:sc-round read:sc-note press:sc-back read:lg-grid press:lg-grid-0 "
        "press:lg-open read:sc-date press:sc-team read:tm-pp read:tm-off-3 press:tm-back "
        "press:sc-back press:lg-create choose:lc-name:ice "
        "press:lc-create read:lc-note press:lc-back press:lg-create choose:lc-name:Short "
        "choose:lc-length:0 press:lc-create choose:sc-events:go choose:sc-days:end press:sc-sim "
        "now:press:sc-sim now:read:sc-note read:sc-note read:sc-date read:sc-status "
        "press:sc-round read:sc-note read:sc-status press:sc-playoffs read:po-grid "
        "read:po-winner shot:playoffs press:po-back press:sc-awards choose:aw-award:13 "
        "read:aw-grid press:aw-back press:sc-back press:lg-back quit";
    std::string out;
    ASSERT_TRUE(play(script, "league.log", 300, &out)) << out;
    EXPECT_EQ(pageText(out, "lg-note"), "No saved league of this kind") << out;
    // The simulation moved the league three days on, and the screen says so.
    const std::vector<std::string> dates = pageTexts(out, "sc-date");
    const std::vector<std::string> notes = pageTexts(out, "sc-note");
    ASSERT_EQ(dates.size(), 5u) << out;
    ASSERT_EQ(notes.size(), 5u) << out;
    EXPECT_FALSE(dates[0].empty()) << out;
    EXPECT_NE(dates[1], dates[0]) << out;
    EXPECT_EQ(notes[0], "Simulated to " + dates[1]) << out;
    EXPECT_NE(dates[2].find("OCTOBER 6, "), std::string::npos) << out;
    // The standings: a row a team (rank, name, then six figures, games
    // played first), some with games played.
    const std::vector<std::string> rows = split(pageText(out, "st-grid"), " / ");
    ASSERT_GT(rows.size(), 2u) << out;
    int played = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string> cells = split(rows[r], " ");
        ASSERT_GE(cells.size(), 8u) << rows[r];
        played += std::atoi(cells[cells.size() - 6].c_str());
    }
    EXPECT_GT(played, 0) << out;
    // The team's first game of October, its day's results and its box score
    // tell the same score.
    std::string score; // the team's goals first
    for (const std::string& cell : split(split(pageText(out, "sd-grid"), " / ").at(1), " "))
        if (const std::size_t dash = cell.find('-');
            dash != std::string::npos && dash > 0 && dash + 1 < cell.size() &&
            std::isdigit(static_cast<unsigned char>(cell[0])))
            score = cell;
    ASSERT_FALSE(score.empty()) << out;
    const std::string day = pageText(out, "sd-day-grid");
    const std::string reversed =
        score.substr(score.find('-') + 1) + "-" + score.substr(0, score.find('-'));
    EXPECT_TRUE(day.find(" " + score) != std::string::npos ||
                day.find(" " + reversed) != std::string::npos)
        << out;
    const std::string box = pageText(out, "sd-box-grid");
    EXPECT_NE(box.find(" shots"), std::string::npos) << out;
    EXPECT_NE(box.find(" G "), std::string::npos) << "players' lines: " << out;
    EXPECT_GT(split(pageText(out, "ld-grid"), " / ").size(), 2u) << out;
    EXPECT_GT(split(pageText(out, "nw-grid"), " / ").size(), 1u) << out;
    EXPECT_EQ(notes[1], "The playoffs have not begun") << out;
    // Saved and opened again where the simulation left it.
    EXPECT_NE(pageText(out, "lg-grid").find("/ Ice "), std::string::npos) << out;
    EXPECT_EQ(dates[3], dates[2]) << out;
    EXPECT_EQ(pageText(out, "lc-note"), "A league of that name is saved already") << out;

    // The statistics: each team's games, wins, losses, ties, overtime
    // losses, points and goals for and against are the whole league's
    // standings' figures; a team's players' goals add up to its goals.
    const std::vector<std::string> standings = pageTexts(out, "st-grid");
    ASSERT_EQ(standings.size(), 2u) << out;
    std::multiset<std::vector<std::string>> fromStandings, fromStats;
    for (const std::string& row : split(standings[1], " / ")) {
        const std::vector<std::string> c = cells(row);
        const auto slash = std::find_if(c.begin(), c.end(), [](const std::string& cell) {
            return cell.find('/') != std::string::npos;
        });
        if (slash != c.end() && slash - c.begin() >= 8)
            fromStandings.insert(std::vector<std::string>(slash - 8, slash));
    }
    std::map<std::string, std::string> goalsFor; // by the team's abbreviation
    const std::vector<std::string> teamRows = split(pageText(out, "ss-teams"), " / ");
    for (std::size_t r = 1; r < teamRows.size(); ++r) {
        const std::vector<std::string> c = cells(teamRows[r]);
        ASSERT_GE(c.size(), 11u) << teamRows[r];
        std::vector<std::string> figures(c.begin() + 2, c.begin() + 8);
        figures.push_back(c[9]);
        figures.push_back(c[10]);
        fromStats.insert(figures);
        goalsFor[c[1]] = c[9];
    }
    EXPECT_EQ(fromStandings.size(), 30u) << out;
    EXPECT_EQ(fromStats, fromStandings) << out;
    std::map<std::string, int> playerGoals;
    const std::vector<std::string> playerRows = split(pageText(out, "ss-players"), " / ");
    ASSERT_GT(playerRows.size(), 18u) << out;
    for (std::size_t r = 1; r < playerRows.size(); ++r) {
        // Name, team, jersey, position, games, goals.
        const std::vector<std::string> c = cells(playerRows[r]);
        const auto position = std::find_if(c.begin(), c.end(), [](const std::string& cell) {
            return cell == "C" || cell == "LW" || cell == "RW" || cell == "D";
        });
        ASSERT_TRUE(position != c.end() && position - c.begin() >= 2 && c.end() - position > 2)
            << playerRows[r];
        playerGoals[*(position - 2)] += std::atoi((position + 2)->c_str());
    }
    ASSERT_EQ(playerGoals.size(), 1u) << "one team's players: " << out;
    EXPECT_EQ(std::to_string(playerGoals.begin()->second), goalsFor[playerGoals.begin()->first])
        << out;

    // The strategies changed, saved, and read again from the league's file.
    const std::vector<std::string> pp = pageTexts(out, "tm-pp");
    const std::vector<std::string> third = pageTexts(out, "tm-off-3");
    ASSERT_EQ(pp.size(), 2u) << out;
    ASSERT_EQ(third.size(), 2u) << out;
    EXPECT_NE(pp[0], "2") << "already as chosen";
    EXPECT_NE(third[0], "2") << "already as chosen";
    EXPECT_EQ(pp[1], "2") << out;
    EXPECT_EQ(third[1], "2") << out;
    EXPECT_EQ(pageTexts(out, "tm-note"), (std::vector<std::string>{"Changed", "Saved"})) << out;

    // The short season: a second start while the first runs is refused on
    // the page; the first goes on to the regular season's end.
    EXPECT_EQ(notes[2], "A simulation is running: stop it first") << out;
    EXPECT_EQ(notes[3], "Simulated to " + dates[4]) << out;
    const std::vector<std::string> status = pageTexts(out, "sc-status");
    ASSERT_EQ(status.size(), 2u) << out;
    EXPECT_EQ(status[0].rfind("playoffs, round 1;", 0), 0u) << out;
    EXPECT_EQ(status[1].rfind("the season is complete;", 0), 0u) << out;
    EXPECT_EQ(notes[4].rfind("Simulated to ", 0), 0u) << out;
    // The bracket: fifteen series, the final's winner with four wins is the
    // champion, who holds the season's first team award.
    const std::vector<std::string> series = split(pageText(out, "po-grid"), " / ");
    ASSERT_EQ(series.size(), 16u) << out;
    const std::string champion = pageText(out, "po-winner");
    ASSERT_FALSE(champion.empty() || champion == "not yet decided") << out;
    EXPECT_EQ(series[15].rfind("Round 4 ", 0), 0u) << series[15];
    EXPECT_NE((series[15] + " ").find(") " + champion + " 4 "), std::string::npos) << series[15];
    const std::vector<std::string> award = split(pageText(out, "aw-grid"), " / ");
    ASSERT_GT(award.size(), 1u) << out;
    EXPECT_EQ(cells(award.back()).back(), cells(champion).back()) << award.back();
    EXPECT_NE(award.back().find(champion), std::string::npos) << award.back();

    const std::vector<std::string> shots = listFolder(dir / "shots");
    for (const char* shot :
         {"-MainBrowser-central.png", "-MainBrowser-standings.png", "-MainBrowser-schedule.png",
          "-MainBrowser-stats.png", "-MainBrowser-team.png", "-MainBrowser-playoffs.png"})
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const std::string& s) {
            return s.ends_with(shot);
        })) << shot;
}

// A person's custom team and franchise, in one run of the program: a team
// made on the create-team page of 18 skaters and 2 goalies of a league team
// plays the home side of an exhibition; then a player made as a free agent
// is signed by the general manager of a new franchise and shows on his
// roster and no longer among the free agents; the office shows the rookie
// draft's first round. Opening a franchise that was
// never saved shows the program's refusal on the page.
TEST_F(FrontEnd, ACustomTeamPlaysAnExhibitionAndAFranchiseSignsAFreeAgent) {
    std::string script = "press:create-team choose:ct-name:Northmen choose:ct-short:NRT "
                         "choose:ct-from:1";
    for (int i = 0; i < 18; ++i)
        script += " press:ct-league-0 press:ct-add";
    script += " choose:ct-position:3";
    for (int i = 0; i < 2; ++i)
        script += " press:ct-league-0 press:ct-add";
    script += " press:ct-save read:ct-note press:ct-back press:exhibition "
              "choose:home-custom:Northmen press:exhibition-back match:100 "
              "press:create-player choose:cp-first:Al choose:cp-last:Zed choose:cp-team:10000 "
              "choose:cp-position:0 press:cp-save read:cp-note press:cp-back "
              "press:franchise choose:fr-name:Nowhere press:fr-load read:fr-note "
              "choose:fr-name:Office choose:fr-first:Ann choose:fr-last:Lee choose:fr-team:3 "
              "press:fr-create read:fr-note read:gm-profile read:gm-draft-order shot:office "
              "press:gm-contracts-open read:gm-agents press:gm-agents-0 press:gm-agent-ask "
              "read:gc-note press:gm-sign read:gc-note read:gm-contracts read:gm-agents "
              "shot:contracts quit";
    std::string out;
    ASSERT_TRUE(play(script, "custom.log", 600, &out)) << out;
    EXPECT_EQ(pageText(out, "ct-note"), "Saved") << out;
    // The match itself was the custom team's.
    EXPECT_NE(out.find("last match teams: Northmen - "), std::string::npos) << out;
    EXPECT_NE(out.find(" ticks 100\n"), std::string::npos) << out;

    EXPECT_EQ(pageText(out, "cp-note"), "Saved") << out;
    const std::size_t refused = out.find("page fr-note: ");
    ASSERT_NE(refused, std::string::npos) << out;
    EXPECT_NE(out.substr(refused, out.find('\n', refused) - refused)
                  .find("The franchise cannot be loaded: "),
              std::string::npos)
        << out;
    EXPECT_EQ(pageText(out, "gm-profile").rfind("Ann Lee, team 3,", 0), 0u) << out;
    // Before the signing he is a free agent; after it he is on the roster
    // and no longer in the pool.
    const auto second = [&](const std::string& id) {
        const std::string mark = "page " + id + ": ";
        const std::size_t at = out.find(mark, out.find(mark) + 1);
        return at == std::string::npos
                   ? std::string()
                   : out.substr(at + mark.size(), out.find('\n', at) - at - mark.size());
    };
    EXPECT_NE(pageText(out, "gm-agents").find("Al Zed"), std::string::npos) << out;
    EXPECT_EQ(second("gc-note"), "Signed") << out;
    EXPECT_NE(pageText(out, "gm-contracts").find("Al Zed"), std::string::npos) << out;
    EXPECT_EQ(second("gm-agents").find("Al Zed"), std::string::npos) << out;
    // The rookie draft's first round in the office: a pick of each of the 30
    // teams, each an element of the page's array.
    const std::string order = pageText(out, "gm-draft-order");
    EXPECT_EQ(std::count(order.begin(), order.end(), ','), 29) << out;
    EXPECT_NE((", " + order + ",").find(", 3"), std::string::npos) << out;
    const std::vector<std::string> shots = listFolder(dir / "shots");
    for (const char* shot : {"-MainBrowser-exhibition.png", "-MainBrowser-office.png",
                             "-MainBrowser-contracts.png", "match.png"})
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const std::string& s) {
            return s.ends_with(shot);
        })) << shot;
}

// The browser killed while the main menu waits for a person: the program
// says so and ends by itself, leaving no browser behind.
TEST_F(FrontEnd, ABrowserKilledMidSessionEndsTheProgramCleanly) {
    const std::string log = dir / "killed.log";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string command = environment("") + " >" + log + " 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    struct Reap {
        pid_t pid;
        ~Reap() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reap{pid};
    // The main menu's picture means the pages run; then the browser, the
    // program's child, goes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (listFolder(dir / "shots").size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(listFolder(dir / "shots").size(), 2u) << readAll(log);
    const std::string children =
        readAll("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    const int browser = std::atoi(children.c_str());
    ASSERT_GT(browser, 0) << "the browser is the program's child: " << children;
    kill(browser, SIGKILL);
    int status = 0;
    pid_t done = 0;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(done, pid) << "the program did not end: " << readAll(log);
    reap.pid = -1;
    const std::string out = readAll(log);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("the front end cannot go on: the browser went away"), std::string::npos)
        << out;
    // Its helpers were ended with it; the last may take a moment to be reaped.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kill(-browser, 0) == 0 && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(kill(-browser, 0), -1) << "nothing of the browser's group is left";
}

// A team's lines in a season league, through its pages in one run of the
// program: the best lines made, a player of the first line swapped with one
// of the second and saved; the league opened again from the saved leagues
// shows the swap, and a player who is on a line already is refused a second
// slot of it with the object's text. Then the team's game of today is
// played on the ice (a short computer match in the offscreen window) and the
// schedule shows its box score.
TEST_F(FrontEnd, ALineChangeHoldsAndTheTeamsGameOnTheIceShowsOnTheSchedule) {
    const std::string script =
        "press:leagues press:lg-create choose:lc-name:Ice choose:lc-length:0 choose:lc-person:0 "
        "press:lc-create press:sc-lines press:ln-best read:ln-grid press:ln-grid-0 press:ln-take "
        "press:ln-grid-3 press:ln-swap read:ln-note read:ln-grid press:ln-save read:ln-note "
        "shot:lines press:ln-back press:sc-back press:lg-grid-0 press:lg-open press:sc-lines "
        "choose:ln-type:1 read:ln-grid press:ln-players-3 press:ln-grid-0 press:ln-put "
        "read:ln-note "
        "read:ln-grid press:ln-back choose:sc-days:game press:sc-sim read:sc-next press:sc-back "
        "press:lg-back league:3:Ice:120 read:menu-note press:leagues press:lg-grid-0 press:lg-open "
        "press:sc-schedule press:sd-last read:sd-note read:sd-box-grid shot:schedule quit";
    std::string out;
    ASSERT_TRUE(play(script, "lines.log", 600, &out)) << out;
    // The forward lines: a row a slot, four lines of three, each filled.
    const std::vector<std::string> lines = pageTexts(out, "ln-grid");
    ASSERT_EQ(lines.size(), 4u) << out;
    std::vector<std::vector<std::string>> slots;
    for (const std::string& grid : lines) {
        std::vector<std::string> rows = split(grid, " / ");
        ASSERT_EQ(rows.size(), 13u) << grid;
        rows.erase(rows.begin());
        slots.push_back(rows);
    }
    for (const std::string& row : slots[0])
        EXPECT_EQ(row.find(" - "), std::string::npos) << "an empty slot: " << row;
    // The first line's left wing and the second's went to each other's slot.
    const auto player = [](const std::string& row) { return row.substr(row.rfind(". ") - 1); };
    const std::vector<std::string> notes = pageTexts(out, "ln-note");
    ASSERT_EQ(notes.size(), 3u) << out;
    EXPECT_EQ(notes[0], "Swapped") << out;
    EXPECT_EQ(notes[1], "Saved") << out;
    EXPECT_EQ(player(slots[1][0]), player(slots[0][3])) << out;
    EXPECT_EQ(player(slots[1][3]), player(slots[0][0])) << out;
    for (std::size_t i : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_EQ(slots[1][i], slots[0][i]) << i;
    // Saved: the league read again has the swap; the refused put changed
    // nothing and said why.
    EXPECT_EQ(slots[2], slots[1]) << out;
    EXPECT_FALSE(notes[2].empty()) << out;
    EXPECT_NE(notes[2], "Done") << out;
    EXPECT_EQ(slots[3], slots[2]) << out;
    // Today's game, played on the ice and recorded: its box score shows the
    // score the match ended with (away first, then home).
    EXPECT_NE(pageText(out, "sc-next"), "none today") << out;
    EXPECT_EQ(pageText(out, "menu-note"), "") << out;
    int home = -1, away = -1;
    const std::size_t at = out.find("last match: score ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "last match: score %d-%d", &home, &away), 2) << out;
    EXPECT_EQ(pageText(out, "sd-note"), "") << out;
    const std::vector<std::string> box = split(pageText(out, "sd-box-grid"), " / ");
    std::vector<int> totals;
    for (const std::string& row : box)
        if (const std::size_t eq = row.find(" = "); eq != std::string::npos)
            totals.push_back(std::atoi(row.c_str() + eq + 3));
    EXPECT_EQ(totals, (std::vector<int>{away, home})) << out;
    const std::vector<std::string> shots = listFolder(dir / "shots");
    for (const char* shot : {"-MainBrowser-lines.png", "-MainBrowser-schedule.png", "match.png"})
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const std::string& s) {
            return s.ends_with(shot);
        })) << shot;
}

// A franchise's year, through its pages in one run of the program: from the
// office's season central, a trade of a draft pick and a player; then,
// simulated toward the next season with the staff
// answering the league's events (contracts and draft picks signed, trade
// offers turned down) through the regular season and the playoffs; the
// rookie draft stops it and is passed on its page, the person making his
// team's first pick and the scouts the rest; simulated on,
// the new season year ends it on the next season's first day, with no game
// of the new season played yet.
TEST_F(FrontEnd, AFranchiseIsSimulatedThroughItsDraftToTheNextSeason) {
    const std::string script =
        "press:franchise choose:fr-name:Office choose:fr-first:Ann choose:fr-last:Lee "
        "choose:fr-team:3 press:fr-create press:gm-central read:sc-date press:sc-trades "
        "press:tr-mine-0 press:tr-give press:tr-mine-19 press:tr-give press:tr-theirs-19 "
        "press:tr-take read:tr-give-grid press:tr-propose read:tr-note read:tr-theirs "
        "press:tr-back "
        "choose:sc-events:go "
        "choose:sc-days:next press:sc-sim read:sc-date read:sc-dialog-text shot:draft-day "
        "press:sc-playoffs read:po-winner press:po-back press:sc-draft read:gm-rookies "
        "press:gm-rookies-0 press:gr-pick read:gr-note press:gr-auto read:gm-round press:gr-back "
        "press:gm-contracts-open read:gm-contracts press:gc-back press:gm-central "
        "press:sc-continue read:sc-note read:sc-date "
        "shot:next-season press:sc-standings read:st-grid quit";
    std::string out;
    ASSERT_TRUE(play(script, "franchise.log", 900, &out)) << out;
    const std::vector<std::string> dates = pageTexts(out, "sc-date");
    ASSERT_EQ(dates.size(), 3u) << out;
    const auto year = [](const std::string& date) {
        return std::atoi(date.c_str() + date.rfind(' '));
    };
    // Before the season, the team's first-round pick and a defenceman went
    // to team 0 for its defenceman of the same ratings (rows 0 and 19 of
    // the team's grid: its five picks come first); team 0 then holds the pick.
    const std::vector<std::string> given = split(pageText(out, "tr-give-grid"), " / ");
    ASSERT_EQ(given.size(), 3u) << out;
    EXPECT_NE(given[1].find("T3 round 1"), std::string::npos) << out;
    EXPECT_NE(given[2].find("P. Last"), std::string::npos) << out;
    EXPECT_EQ(pageText(out, "tr-note"), "The trade is made") << out;
    EXPECT_NE(pageText(out, "tr-theirs").find(" T3 round 1 "), std::string::npos) << out;
    // The draft comes after the playoffs, in June of the season's second year.
    EXPECT_EQ(pageText(out, "sc-dialog-text"), "The rookie draft is here") << out;
    EXPECT_EQ(dates[1].rfind("JUNE ", 0), 0u) << out;
    EXPECT_EQ(year(dates[1]), year(dates[0]) + 1) << out;
    const std::string champion = pageText(out, "po-winner");
    EXPECT_FALSE(champion.empty() || champion == "not yet decided") << out;
    // The person's own pick, the first rookie listed ("D G. Name ..."),
    // is among his team's contracts (an unsigned pick) after the draft.
    const std::vector<std::string> rookies = split(pageText(out, "gm-rookies"), " / ");
    ASSERT_GE(rookies.size(), 2u) << out;
    const std::vector<std::string> first = split(rookies[1], " ");
    const auto initial = std::find_if(first.begin(), first.end(), [](const std::string& c) {
        return c.size() == 2 && c[1] == '.';
    });
    ASSERT_TRUE(initial != first.end() && initial + 1 != first.end()) << rookies[1];
    EXPECT_EQ(pageText(out, "gr-note"), "Picked") << out;
    EXPECT_EQ(pageText(out, "gm-round"), "The draft is over") << out;
    EXPECT_NE(pageText(out, "gm-contracts").find(" " + *(initial + 1) + " "), std::string::npos)
        << *(initial + 1) << ": " << out;
    // The next season's first day: October of the year the draft was in.
    EXPECT_EQ(pageText(out, "sc-note"), "The next season has begun: " + dates[2]) << out;
    EXPECT_EQ(dates[2].rfind("OCTOBER ", 0), 0u) << out;
    EXPECT_EQ(year(dates[2]), year(dates[1])) << out;
    // The new season's standings: every team, none with a game played.
    const std::vector<std::string> rows = split(pageText(out, "st-grid"), " / ");
    ASSERT_GT(rows.size(), 2u) << out;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string> cells = split(rows[r], " ");
        ASSERT_GE(cells.size(), 8u) << rows[r];
        EXPECT_EQ(cells[cells.size() - 6], "0") << rows[r];
    }
    const std::vector<std::string> shots = listFolder(dir / "shots");
    for (const char* shot : {"-MainBrowser-draft-day.png", "-MainBrowser-next-season.png"})
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const std::string& s) {
            return s.ends_with(shot);
        })) << shot;
}

} // namespace

namespace {

// Programs on one machine, each with its own settings, instance lock,
// browser profile and pictures, hosting on a loopback port of their own
// ("Game Port"; a join names the host's port after its address where it
// differs).
class OnlineFrontEnds : public FrontEnd {
protected:
    std::string side(const std::string& name, const std::string& script, int gamePort) const {
        const std::string home = dir / name;
        mkdir(home.c_str(), 0700);
        std::ostringstream c;
        c << "cd " << (dir / "tree") << " && exec env -u DISPLAY -u WAYLAND_DISPLAY"
          << " XDG_CONFIG_HOME=" << home << " XDG_DATA_HOME=" << home << " XDG_RUNTIME_DIR=" << home
          << " XDG_CACHE_HOME=" << home << "/cache"
          << " HOME=" << home << " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy"
          << " HOCKEY_AUDIO=null LSAN_OPTIONS=detect_leaks=0 HOCKEY_BROWSER=headless"
          << " HOCKEY_FRONTEND_SHOTS=" << home << "/shots ZRV2004_GAME_PORT=" << gamePort
          << " HOCKEY_FRONTEND='" << script << "' " << HOCKEY_BINARY;
        return c.str();
    }
    // A side started in the background, its output in NAME.log; ended (if
    // still running) with the test.
    pid_t start(const std::string& name, const std::string& script, int gamePort) {
        const std::string command = "timeout 900 sh -c \"" + side(name, script, gamePort) + "\" >" +
                                    (dir / (name + ".log")) + " 2>&1";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0)
            running.push_back(pid);
        return pid;
    }
    // Whether the side ended well; its output.
    bool finish(pid_t pid, const std::string& name, std::string* out) {
        int status = 0;
        const bool reaped = waitpid(pid, &status, 0) == pid;
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        *out = readAll(dir / (name + ".log"));
        return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void TearDown() override {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::vector<pid_t> running;
    int port = testsupport::FreeLoopbackPorts(3);
};

// The last line of a run's output that begins with start.
std::string lastLine(const std::string& out, const std::string& start) {
    const std::size_t at = out.rfind(start);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

} // namespace

// An online exhibition between two programs, each from its pages: one hosts
// a game with a password; the other is refused a game name too long to host
// and a join without the password, each refusal said on its page, then joins
// with it. They chat, each choosing its team and readying it, and the match
// they agreed plays in both windows in step. Before, the host has named the
// players of the two teams of its saved online league's first game (one with
// a team password); it then hosts that league as its commissioner. The
// exhibition's guest and a third program join the league, download it and
// check out a team of that game each (the third after being refused a wrong
// password, and after checking its team in and out again); they play the
// league game from their pages, the first hosting it at once and the other
// joining it, each page reports it to its player's
// league, and both come back to the league; the commissioner's page lists
// today's games. The host ends by opening a game and leaving it, and
// quitting from a lobby it opened again.
TEST_F(OnlineFrontEnds, TwoProgramsPlayAnOnlineMatchAndTwoPlayersPlayTheirOnlineLeaguesGame) {
    ASSERT_EQ(std::system((std::string(HOCKEY_SEASONRUN) + " " + (dir / "tree") + " " +
                           (dir / "host") + " create 10 Net >/dev/null")
                              .c_str()),
              0);
    // The league's first game: the guest plays its home team, the third
    // program its away team.
    const std::string tables = dir / "tables.txt";
    ASSERT_EQ(std::system((std::string(HOCKEY_SEASONRUN) + " " + (dir / "tree") + " " +
                           (dir / "host") + " tables 10 Net >" + tables)
                              .c_str()),
              0);
    int home = -1, away = -1;
    const std::string listed = readAll(tables);
    const std::size_t first = listed.find("game 0: ");
    ASSERT_NE(first, std::string::npos) << listed;
    ASSERT_EQ(std::sscanf(listed.c_str() + first, "game 0: home %d, away %d", &home, &away), 2);
    const std::string homeTeam = std::to_string(home), awayTeam = std::to_string(away);
    const std::string commissioner = "127.0.0.1:" + std::to_string(port);
    const int guestPort = port + 2;

    const std::string host =
        "press:online press:on-league press:og-hosted-0 press:og-teams choose:og-cteam:" +
        homeTeam + " choose:og-ccontrol:1 choose:og-cuser:Guest press:og-cteam-keep " +
        "choose:og-cteam:" + awayTeam +
        " choose:og-ccontrol:1 choose:og-cuser:Fan choose:og-cpassword:fanpw "
        "press:og-cteam-keep read:og-note choose:og-cteam:" +
        homeTeam +
        " read:og-cuser read:og-ccontrol press:og-back "
        "choose:on-name:Host choose:on-password:secret choose:on-max:2 "
        "press:on-host read:ol-role shot:online-lobby wait:ol-users:Guest "
        "wait:ol-chat:HelloHost choose:ol-say:HelloGuest press:ol-send choose:ol-team:1 "
        "press:ol-ready ticks:150 wait:menu-note:over read:menu-note press:online "
        "press:on-league press:og-hosted-0 choose:og-commish-password:pw press:og-serve "
        "read:og-note wait:og-state:Some wait:og-chat:Bye read:og-state press:og-day "
        "read:og-results "
        "read:og-chat shot:commissioner press:og-stop press:og-back press:on-host read:ol-role "
        "press:ol-leave press:on-host read:ol-role quit";
    const pid_t hostPid = start("host", host, port);
    ASSERT_GT(hostPid, 0);
    // Each next program starts once the host's page shows what it needs.
    const auto awaitHost = [&](const std::string& id, std::size_t reads) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (pageTexts(readAll(dir / "host.log"), id).size() < reads &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return pageTexts(readAll(dir / "host.log"), id).size() >= reads;
    };
    ASSERT_TRUE(awaitHost("ol-role", 1)) << readAll(dir / "host.log");

    // The league's pages are a player's from its start to sending the game.
    const std::string joinLeague = "press:on-league choose:og-address:" + commissioner +
                                   " choose:og-password:pw choose:og-join-kind:12 "
                                   "choose:og-name:Net press:og-join wait:og-status:Joined "
                                   "press:og-download wait:og-note:kept press:og-list "
                                   "wait:og-mine:0 read:og-games ";
    // Back from the game, the page says where to send it; the player comes
    // back to the league.
    const std::string back = "wait:menu-note:commissioner read:menu-note press:online "
                             "press:on-league choose:og-password:pw press:og-join "
                             "wait:og-status:Joined ";
    const std::string guest =
        "press:online choose:on-name:Guest choose:on-game:ABCDEFGHIJKLMNOP press:on-host "
        "read:on-note choose:on-address:" +
        commissioner +
        " press:on-join wait:on-note:refused "
        "read:on-note choose:on-join-password:secret press:on-join wait:ol-users:Host "
        "read:ol-users choose:ol-say:HelloHost press:ol-send wait:ol-chat:HelloGuest "
        "read:ol-chat shot:online-lobby choose:ol-team:2 press:ol-ready ticks:150 "
        "wait:menu-note:over read:menu-note press:online choose:on-connection:1 " +
        joinLeague + "choose:og-offer:" + homeTeam +
        " press:og-checkout wait:og-mine:1 press:og-next "
        "read:og-next-game press:og-game-host wait:ol-users:Fan wait:ol-league:received "
        "read:ol-league press:ol-ready " +
        "wait:menu-note:commissioner read:menu-note quit";
    const pid_t guestPid = start("join", guest, guestPort);
    ASSERT_GT(guestPid, 0);

    // The third once the league is served.
    ASSERT_TRUE(awaitHost("og-note", 2)) << readAll(dir / "host.log");
    const std::string fan =
        "press:online choose:on-name:Fan " + joinLeague + "choose:og-offer:" + awayTeam +
        " choose:og-team-password:wrong press:og-checkout wait:og-note:password "
        "read:og-note choose:og-team-password:fanpw press:og-checkout wait:og-mine:1 "
        "read:og-team read:og-held shot:online-league press:og-held-0 press:og-checkin "
        "wait:og-mine:0 press:og-checkout wait:og-mine:1 "
        "press:og-next read:og-next-game "
        "choose:og-game-address:127.0.0.1:" +
        std::to_string(guestPort) +
        " press:og-game-join wait:ol-users:Guest wait:ol-league:received press:ol-ready "
        "ticks:150 " +
        back + "choose:og-say:Bye press:og-send press:og-leave wait:og-note:closed quit";
    std::string fanOut, joinOut, hostOut;
    const bool fanDone = finish(start("client", fan, port), "client", &fanOut);
    const bool guestDone = finish(guestPid, "join", &joinOut);
    const bool hostDone = finish(hostPid, "host", &hostOut);
    ASSERT_TRUE(fanDone) << fanOut << joinOut << hostOut;
    ASSERT_TRUE(guestDone) << joinOut << hostOut;
    ASSERT_TRUE(hostDone) << hostOut;

    EXPECT_EQ(pageText(hostOut, "ol-role").rfind("Host, hosting on ", 0), 0u) << hostOut;
    const std::vector<std::string> notes = pageTexts(joinOut, "on-note");
    ASSERT_EQ(notes.size(), 2u) << joinOut;
    EXPECT_EQ(notes[0],
              "The game cannot be hosted: the game needs a name of at most 15 characters");
    EXPECT_EQ(notes[1].rfind("The game cannot be joined: the host refused the join", 0), 0u)
        << notes[1];
    EXPECT_EQ(pageText(joinOut, "ol-users"), "Host, Guest") << joinOut;
    // Each line reached the other side's page.
    EXPECT_EQ(pageText(joinOut, "ol-chat"), "HelloHost / HelloGuest") << joinOut;
    // One match, its teams the ones each side chose, played to its length on
    // both sides: a side out of step would have ended it early.
    EXPECT_EQ(pageText(hostOut, "menu-note"), "The online game is over") << hostOut;
    EXPECT_EQ(pageTexts(joinOut, "menu-note").front(), "The online game is over") << joinOut;
    for (const std::string* out : {&hostOut, &joinOut}) {
        EXPECT_NE(out->find(" ticks 150\n"), std::string::npos) << *out;
        EXPECT_EQ(out->find("out of step"), std::string::npos) << *out;
    }
    EXPECT_NE(lastLine(hostOut, "last match teams: "), "") << hostOut;
    // The host's last quit, from an open lobby, ended the program cleanly.
    EXPECT_EQ(pageTexts(hostOut, "ol-role").size(), 3u) << hostOut;

    // The commissioner's players, read back from the league.
    EXPECT_EQ(pageText(hostOut, "og-note").rfind("Kept: ", 0), 0u) << hostOut;
    EXPECT_EQ(pageText(hostOut, "og-cuser"), "Guest") << hostOut;
    EXPECT_EQ(pageText(hostOut, "og-ccontrol"), "1") << hostOut;
    ASSERT_GE(pageTexts(hostOut, "og-note").size(), 2u) << hostOut;
    EXPECT_EQ(pageTexts(hostOut, "og-note")[1].rfind("Hosting Net on ", 0), 0u) << hostOut;
    // The third program's list names its team's player as the commissioner
    // did; a wrong team password is refused on its page.
    EXPECT_NE(pageText(fanOut, "og-games").find("Fan"), std::string::npos) << fanOut;
    EXPECT_EQ(pageText(fanOut, "og-note"),
              "The team cannot be checked out: its password or another player holds it")
        << fanOut;
    const std::vector<std::string> held = split(pageText(fanOut, "og-held"), " / ");
    ASSERT_EQ(held.size(), 2u) << fanOut;
    EXPECT_EQ(held[1].rfind(awayTeam + " ", 0), 0u) << held[1];
    EXPECT_NE(pageText(fanOut, "og-team"), "") << fanOut;
    // The league game: found online on both, its set-up received on both,
    // played in step to its length, the same match on both, and each page
    // back says where to send it.
    for (const std::string* out : {&joinOut, &fanOut}) {
        EXPECT_NE(pageText(*out, "og-next-game").find("against another player"), std::string::npos)
            << *out;
        EXPECT_EQ(pageTexts(*out, "menu-note").back(),
                  "The league game is over: send it to the commissioner from Online league")
            << *out;
        EXPECT_EQ(out->find("out of step"), std::string::npos) << *out;
    }
    EXPECT_NE(pageText(joinOut, "ol-league").find("league Net"), std::string::npos) << joinOut;
    EXPECT_NE(fanOut.find(" ticks 150\n"), std::string::npos) << fanOut;
    EXPECT_NE(lastLine(fanOut, "last match teams: "), "");
    EXPECT_EQ(lastLine(fanOut, "last match teams: "), lastLine(joinOut, "last match teams: "));
    int homeGoals = -1, awayGoals = -1;
    ASSERT_EQ(std::sscanf(lastLine(fanOut, "last match: score ").c_str(), "last match: score %d-%d",
                          &homeGoals, &awayGoals),
              2)
        << fanOut;
    EXPECT_EQ(lastLine(fanOut, "last match: score "), lastLine(joinOut, "last match: score "));
    // Each player's page reported the game to its league (a refusal would
    // say so before the note). The commissioner's page lists today's games.
    const std::vector<std::string> day = split(pageText(hostOut, "og-results"), " / ");
    ASSERT_GE(day.size(), 2u) << hostOut;
    EXPECT_EQ(day[0], "Away Home Score") << hostOut;
    const std::string told = pageText(hostOut, "og-chat");
    for (const char* notice :
         {"Guest has joined", "Guest has checked out ", "Fan has joined", "Fan has checked out ",
          "Fan has checked in ", "Guest has left", "Bye"})
        EXPECT_NE(told.find(notice), std::string::npos) << notice << ": " << told;
    for (const char* name : {"host", "join", "client"}) {
        const std::vector<std::string> shots = listFolder(dir / (std::string(name) + "/shots"));
        const char* want = std::string(name) == "client" ? "-MainBrowser-online-league.png"
                                                         : "-MainBrowser-online-lobby.png";
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(),
                                [&](const std::string& s) { return s.ends_with(want); }))
            << name << " " << want;
    }
    EXPECT_TRUE(std::ifstream(dir / "join/shots/match.png").good());
}

// Trades through the pages, in one run of the program: a player made as a
// free agent is signed to a team of the exhibition's rosters from the
// Team rosters screen and shows on its roster. In a season league another
// free agent is taken from the free agents' side of the Trades page (a
// signing); the computer team turns down a weak player for its best and
// takes its best's equal for a lesser one; the league opened again from the
// saved leagues shows each player on his new team's roster.
TEST_F(FrontEnd, ASeasonsTradesAndSigningsHoldOnTheRosters) {
    // Rows of team 3's skaters: 17 its 85-rated defenceman, 18 the signed
    // free agent; of team 0's: 14 a 77-rated defenceman, 17 its 85-rated one.
    const std::string script =
        "press:create-player choose:cp-first:Bo choose:cp-last:Yew choose:cp-team:10000 "
        "choose:cp-position:0 press:cp-save press:cp-back press:roster choose:roster-team:1 "
        "press:roster-trades read:tr-team choose:tr-partner:10000 press:tr-theirs-0 "
        "press:tr-take press:tr-propose read:tr-note press:tr-back read:roster-grid "
        "press:roster-back "
        "press:create-player choose:cp-first:Al choose:cp-last:Zed choose:cp-team:10000 "
        "choose:cp-position:0 press:cp-save press:cp-back press:leagues press:lg-create "
        "choose:lc-name:Deals choose:lc-person:3 press:lc-create press:sc-trades read:tr-window "
        "read:tr-limits choose:tr-partner:10000 read:tr-theirs press:tr-theirs-0 press:tr-take "
        "press:tr-propose read:tr-note choose:tr-partner:0 press:tr-mine-18 press:tr-give "
        "press:tr-theirs-17 press:tr-take press:tr-propose read:tr-note press:tr-clear "
        "press:tr-mine-17 press:tr-give press:tr-theirs-14 press:tr-take read:tr-give-grid "
        "read:tr-get-grid press:tr-propose read:tr-note shot:trades press:tr-back "
        "press:sc-back press:lg-grid-0 press:lg-open press:sc-lines read:ln-roster "
        "choose:ln-team:0 read:ln-roster quit";
    std::string out;
    ASSERT_TRUE(play(script, "trades.log", 300, &out)) << out;
    // The exhibition: the roster screen's team trades, and signs.
    EXPECT_EQ(pageText(out, "tr-team"), "1") << out;
    EXPECT_NE(pageText(out, "roster-grid").find(" B. Yew "), std::string::npos) << out;
    EXPECT_EQ(pageText(out, "tr-window").rfind("open; the deadline is MARCH ", 0), 0u) << out;
    EXPECT_EQ(pageText(out, "tr-limits"), "18 skaters (at most 37) and 2 goalies (at most 3)")
        << out;
    EXPECT_NE(pageText(out, "tr-theirs").find(" A. Zed "), std::string::npos) << out;
    EXPECT_EQ(pageTexts(out, "tr-note"),
              (std::vector<std::string>{"Signed", "Signed", "The other team turns the trade down",
                                        "The trade is made"}))
        << out;
    // The offer as the trade grids name it.
    EXPECT_NE(pageText(out, "tr-give-grid").find("P. Last"), std::string::npos) << out;
    EXPECT_NE(pageText(out, "tr-get-grid").find("P. Last"), std::string::npos) << out;
    // Reopened: team 3 holds the signed player and team 0's defenceman
    // (P14), team 0 holds team 3's (P77).
    const std::vector<std::string> rosters = pageTexts(out, "ln-roster");
    ASSERT_EQ(rosters.size(), 2u) << out;
    EXPECT_NE(rosters[0].find("Al Zed T3 "), std::string::npos) << rosters[0];
    EXPECT_NE(rosters[0].find("P14 Last T3 "), std::string::npos) << rosters[0];
    EXPECT_EQ(rosters[0].find("P77 Last"), std::string::npos) << rosters[0];
    EXPECT_NE(rosters[1].find("P77 Last T0 "), std::string::npos) << rosters[1];
    EXPECT_EQ(rosters[1].find("P14 Last"), std::string::npos) << rosters[1];
    const std::vector<std::string> shots = listFolder(dir / "shots");
    EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [](const std::string& s) {
        return s.ends_with("-MainBrowser-trades.png");
    }));
}

// The settings and the match's set-up as a person uses them, in one run:
// rules, a gameplay slider and display choices set on the Settings pages,
// read back when their screens open again, the defaults restored and
// offside turned off again; the exhibition's set-up takes the rules the
// Settings left, sets its own icing and period length, a side's line
// changes, shot aim and skater edge, swaps the teams and plays: the match
// runs with the period length chosen on its page and the swapped teams.
// The presses are heard as the menu's sounds.
TEST_F(FrontEnd, TheSettingsAndTheMatchSetUpPagesChangeWhatTheMatchPlaysWith) {
    const std::string script =
        "press:settings press:settings-rules choose:sru-ClockSpeed:20 choose:sru-Offsides:0 "
        "choose:sru-Fighting:3 press:sru-back press:settings-gameplay read:sgp-Fatigue "
        "choose:sgp-Fatigue:6 press:sgp-back press:settings-display choose:sdi-OnPlayerDetail:9 "
        "choose:sdi-Speakers:1 press:sdi-back "
        "press:settings-rules read:sru-ClockSpeed read:sru-Offsides read:sru-Fighting "
        "press:sru-defaults read:sru-Offsides choose:sru-Offsides:0 press:sru-back "
        "press:settings-gameplay read:sgp-Fatigue press:sgp-defaults read:sgp-Fatigue "
        "press:sgp-back press:settings-display read:sdi-OnPlayerDetail read:sdi-Speakers "
        "press:sdi-back press:abt read:abt-version press:abt-back press:settings-back "
        "press:exhibition choose:home-device:0 read:home-team read:away-team press:xru "
        "read:xru-Offsides choose:xru-Icing:0 choose:xru-ClockSpeed:20 press:xru-back press:xru "
        "read:xru-Icing read:xru-ClockSpeed press:xru-back "
        "press:xsd choose:xsd-0-LineChange:1 choose:xsd-0-ShotAim:1 choose:xsd-player-bias:3 "
        "press:xsd-back press:xsd read:xsd-0-LineChange read:xsd-0-ShotAim read:xsd-player-bias "
        "read:xsd-0-key read:xsd-note shot:sides press:xsd-back press:xsw read:home-team "
        "read:away-team press:exhibition-back match:120 quit";
    std::string out;
    ASSERT_TRUE(play(script, "setup.log", 600, &out)) << out;
    const auto texts = [&](const char* id) { return pageTexts(out, id); };
    using Texts = std::vector<std::string>;
    // The rules as left, then the defaults (offside on again).
    EXPECT_EQ(texts("sru-ClockSpeed"), Texts{"20"}) << out;
    EXPECT_EQ(texts("sru-Offsides"), (Texts{"0", "1"})) << out;
    EXPECT_EQ(texts("sru-Fighting"), Texts{"3"}) << out;
    // The slider as set, then its default of before.
    const Texts fatigue = texts("sgp-Fatigue");
    ASSERT_EQ(fatigue.size(), 3u) << out;
    EXPECT_NE(fatigue[0], "6") << out;
    EXPECT_EQ(fatigue[1], "6") << out;
    EXPECT_EQ(fatigue[2], fatigue[0]) << out;
    EXPECT_EQ(texts("sdi-OnPlayerDetail"), Texts{"9"}) << out;
    EXPECT_EQ(texts("sdi-Speakers"), Texts{"1"}) << out;
    EXPECT_EQ(pageText(out, "abt-version"), "version 1.04") << out;
    // The set-up took the rules the Settings left; its own are its own.
    EXPECT_EQ(pageText(out, "xru-Offsides"), "0") << out;
    EXPECT_EQ(pageText(out, "xru-Icing"), "0") << out;
    EXPECT_EQ(pageText(out, "xru-ClockSpeed"), "20") << out;
    EXPECT_EQ(pageText(out, "xsd-0-LineChange"), "1") << out;
    EXPECT_EQ(pageText(out, "xsd-0-ShotAim"), "1") << out;
    EXPECT_EQ(pageText(out, "xsd-player-bias"), "3") << out;
    EXPECT_EQ(pageText(out, "xsd-0-key").rfind("Key players: #", 0), 0u) << out;
    EXPECT_EQ(pageText(out, "xsd-note"), "") << out;
    // Swapped: each side has the other's team.
    const Texts home = texts("home-team"), away = texts("away-team");
    ASSERT_EQ(home.size(), 2u) << out;
    ASSERT_EQ(away.size(), 2u) << out;
    EXPECT_NE(home[0], away[0]) << out;
    EXPECT_EQ(home[1], away[0]) << out;
    EXPECT_EQ(away[1], home[0]) << out;
    // The match: 20-minute periods, the swapped teams, the away side's team
    // first picked for the home side now.
    EXPECT_NE(out.find(" ticks 120\n"), std::string::npos) << out;
    int period = -1, left = 0;
    const std::size_t clock = out.find("last match clock: ");
    ASSERT_NE(clock, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + clock, "last match clock: period %d, %d seconds left",
                          &period, &left),
              2)
        << out;
    EXPECT_GT(left, 15 * 60) << "a period longer than 15 minutes: " << out;
    EXPECT_LE(left, 20 * 60) << out;
    EXPECT_NE(out.find("last match teams: Club " + home[1] + " - Club " + away[1] + "\n"),
              std::string::npos)
        << out;
    // Heard: a press (accept), a tab chosen, a screen opened and Back.
    const std::size_t heard = out.find("first sounds:");
    ASSERT_NE(heard, std::string::npos) << out;
    const std::string sounds = out.substr(heard, out.find('\n', heard) - heard) + " ";
    for (const char* sound : {" 1068 ", " 1105 ", " 1095 ", " 1074 "})
        EXPECT_NE(sounds.find(sound), std::string::npos) << sound << ": " << sounds;
    const std::vector<std::string> shots = listFolder(dir / "shots");
    EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [](const std::string& s) {
        return s.ends_with("-MainBrowser-sides.png");
    }));
}
