#include "content/speechsynth.h"

#include "cmn/leaguelogic/customspeech.h"
#include "spokennames/spokennames.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

namespace sndc {
namespace {

constexpr float kPeak = 16000.0f; // each recording's loudest sample
constexpr int kUnit = 256;        // bytes of a table position (unit byte 0)
constexpr std::uint8_t kRecentRing = 2;
// Three recordings a phrase, told apart by pace (words a minute).
constexpr int kPaces[] = {160, 170, 180};
constexpr int kWordGap = 4; // 10 ms units between words
constexpr double kSignatureHarmonic = 3;

// What a line says about its request: a fixed phrase, or the jersey
// number, the player's name or the team's name its request word (1..19)
// carries.
enum class Say : std::uint8_t { Text, Number, Name, Team };
struct Piece {
    Say what;
    std::uint8_t arg = 0; // the request word of a number or a name
    const char* text = nullptr;
};

struct Phrase {
    std::uint16_t first, last; // the line keys that speak it
    const char* text;          // the line alone, said when a piece names nothing it has
    // The line with its numbers and names, when it has them.
    std::vector<Piece> pieces = {};
};

// Where a speaker's names lie in its index: the kind of a player's word
// (0: none; kPlayerKinds: 1 up to 800, else 3) and of a team's speech id
// (0: none), the table keys their tables carry, and whether a player's
// table's sub-key is his raw word (else the reduced word his request
// carries).
constexpr std::uint32_t kPlayerKinds = 13;
struct Names {
    std::uint32_t playerKind = 0;
    std::uint16_t playerTable = 0;
    bool rawWord = false;
    std::uint32_t teamKind = 0;
    std::uint16_t teamTable = 0;
    // The built-in first names (as players' words) and the custom teams'
    // cities (as teams' speech ids) that the creation pages preview.
    bool builtIn = false;
};

struct Speaker {
    const char* name;
    const char* voice; // espeak-ng voice and variant
    int pitch;         // espeak-ng's 0..100, spoken level (range 0)
    int channel;
    std::uint8_t bank, index; // the line bank's identification bytes
    std::uint32_t kind;       // the index kind its tables are looked up as
    std::uint16_t firstTable; // table keys firstTable.. (one per index number)
    std::uint16_t firstLine, lastLine;
    const char* otherwise; // the phrase of a line no entry names; null: only the named lines
    std::vector<Phrase> phrases;
    std::uint16_t maxAge; // platform ticks (100 a second)
    std::string bankPath, indexPath, bigPath;
    // The table key of the spoken jersey numbers 1..99 (kind 4 of the
    // index, each its number as the sub-key); 0 none.
    std::uint16_t numberTable = 0;
    Names names = {};
};

constexpr int kNumbers = 99;

// A local-language announcer: bank and index bytes 1, scheduler channel 2,
// its files named for the language.
// Its period introduction names both teams (request words 4 and 5).
Speaker localSpeaker(const char* name, const char* voice, int pitch, const char* intro,
                     const char* against, const char* end, const std::string& file) {
    return {name,
            voice,
            pitch,
            2,
            1,
            1,
            2,
            0x0400,
            8264,
            8373,
            nullptr,
            {{8264,
              8264,
              intro,
              {{Say::Text, 0, intro}, {Say::Team, 4}, {Say::Text, 0, against}, {Say::Team, 5}}},
             {8373, 8373, end}},
            0,
            "REQUIRED/AUDMISC/" + file + ".EVT",
            "REQUIRED/AUDMISC/" + file + ".IDX",
            "LOCSPCH/" + file + ".BIG",
            0,
            {0, 0, false, 1, 0x0480}};
}

// What each speaker says for the lines the commentary asks of it: the
// lines that name a player or a team say his or its name when the match has
// it, and a phrase of the play alone when not.
std::vector<Speaker> speakers() {
    return {
        // Play-by-play: every line number the commentary queues, kind 2
        // (section B of its bank table).
        {"pbp",
         "en-us+m3",
         50,
         0,
         0,
         0,
         2,
         0x0100,
         0,
         300,
         "And play goes on.",
         {{0, 0, "He passes it across.", {{Say::Name, 1}, {Say::Text, 0, "passes it across."}}},
          {2, 2, "He shoots.", {{Say::Name, 1}, {Say::Text, 0, "shoots."}}},
          {4, 4, "A save by the goalie.", {{Say::Text, 0, "A save by"}, {Say::Name, 1}}},
          {5, 5, "He scores!", {{Say::Name, 1}, {Say::Text, 0, "scores!"}}},
          {6, 6, "What a save!"},
          {10, 10, "A big hit there.", {{Say::Text, 0, "A big hit by"}, {Say::Name, 1}}},
          {11, 11, "Nice check."},
          {12, 12, "He loses the puck.", {{Say::Name, 1}, {Say::Text, 0, "loses the puck."}}},
          {14, 14, "He dumps it in deep."},
          {15, 15, "Wide of the net."},
          {16, 16, "Play goes on."},
          {19, 19, "A change on the fly."},
          {20, 20, "Loose puck."},
          {21, 21, "He wins the draw."},
          {22, 22, "The puck is dropped."},
          {25, 25, "Even strength again."},
          {27, 27, "The whistle goes."},
          {28, 28, "A turnover."},
          {29, 29, "Icing is called."},
          {30, 30, "He wants to fight."},
          {32, 32, "Offside on the play."},
          {34, 34, "The goalie goes to the bench."},
          {35, 37, "He puts it in!", {{Say::Name, 1}, {Say::Text, 0, "puts it in!"}}},
          {39, 39, "He steals it away."},
          {45, 46, "The clock runs down."},
          {48, 48, "The goalie moves it up."},
          {50, 50, "They have a man advantage."},
          {54, 57, "He has played well tonight."},
          {61, 61, "They take control."},
          {62, 62, "There is a penalty on the play."},
          {68, 68, "And we are back."},
          {72,
           72,
           "Here we go.",
           {{Say::Text, 0, "Here we go,"},
            {Say::Team, 3},
            {Say::Text, 0, "against"},
            {Say::Team, 4}}},
          {76,
           76,
           "He is having a fine game.",
           {{Say::Name, 1}, {Say::Text, 0, "is having a fine game."}}},
          {77, 77, "What a goal that was."},
          {78, 79, "A fine stop there."},
          {160, 169, "That changes the game."},
          {181, 181, "And that is the game."},
          {186, 186, "They go to the shootout."},
          {200, 201, "What a period it has been."},
          {205, 208, "Look at those numbers."},
          {214, 215, "Try it now."},
          {216, 218, "The gloves are off."},
          {220, 220, "He carries it in."},
          {231, 231, "A word about him."},
          // The creation pages' previews of a built-in first name and a city.
          {232, 232, "A fine name.", {{Say::Name, 1}}},
          {233, 233, "A fine town.", {{Say::Team, 1}}},
          {237, 247, "They come in on a streak."}},
         300,
         "REQUIRED/AUDMISC/EVENTE.EVT",
         "REQUIRED/AUDMISC/AUDPBPE.IDX",
         "PBP/AUDPBPE.BIG",
         0,
         {kPlayerKinds, 0x0180, false, 4, 0x0190, true}},
        // The rink announcer's lines, kind 2 of its index.
        {"rink",
         "en-us+m1",
         80,
         1,
         7,
         7,
         2,
         0x0200,
         0xE000,
         0xE018,
         "Thank you.",
         {{0xE000,
           0xE000,
           "Ladies and gentlemen.",
           {{Say::Text, 0, "Now shooting,"}, {Say::Number, 3}, {Say::Name, 1}}},
          {0xE001,
           0xE001,
           "A goal has been scored.",
           {{Say::Text, 0, "Goal scored by"}, {Say::Number, 5}, {Say::Name, 6}}},
          {0xE002, 0xE007, "A penalty, two minutes."},
          {0xE008, 0xE00B, "End of the period."},
          {0xE011,
           0xE011,
           "A penalty, two minutes.",
           {{Say::Text, 0, "Penalty to"}, {Say::Number, 2}, {Say::Name, 3}}},
          {0xE012,
           0xE012,
           "Welcome to the arena.",
           {{Say::Text, 0, "Welcome to the home of the"}, {Say::Team, 1}}},
          {0xE013, 0xE017, "Now on the ice."},
          {0xE013,
           0xE013,
           "Now on the ice.",
           {{Say::Text, 0, "Also penalised,"}, {Say::Number, 1}, {Say::Name, 2}}},
          {0xE016,
           0xE016,
           "A goal in the shootout.",
           {{Say::Text, 0, "Shootout goal by"}, {Say::Number, 5}, {Say::Name, 6}}},
          {0xE018,
           0xE018,
           "That goal, his season's tenth.",
           {{Say::Text, 0, "His season's tenth, by"}, {Say::Number, 5}, {Say::Name, 6}}}},
         0,
         "REQUIRED/AUDMISC/REVENTE.EVT",
         "REQUIRED/AUDMISC/AUDRINKE.IDX",
         "RINKSPCH/AUDRINKE.BIG",
         0x0290,
         {5, 0x0281, true, 1, 0x0282}},
        // The rule and penalty calls of the player-name bank, kind 1.
        {"rulecall",
         "en-us+m3",
         85,
         3,
         4,
         4,
         1,
         0x0300,
         0x8000,
         0x8008,
         "Penalty.",
         {{0x8000, 0x8000, "Icing."},
          {0x8001, 0x8001, "Offside."},
          {0x8002, 0x8003, "Delayed penalty."},
          {0x8004, 0x8005, "Two line pass."},
          {0x8006, 0x8006, "Line change."}},
         0,
         "REQUIRED/AUDMISC/PLYRSPCH.EVT",
         "REQUIRED/AUDMISC/PLYRSPCH.IDX",
         "PSPEECH/PLYRSPCH.BIG"},
        // The local-language announcers (Swedish, Finnish, French games):
        // the period introduction (line 8264) and the game's end (8373),
        // kind 2 of their index (the kind-1 keys are the teams' names).
        localSpeaker("swedish", "sv+f2", 60, "V\u00e4lkomna till kv\u00e4llens match.", "mot",
                     "Matchen \u00e4r slut. Tack f\u00f6r i kv\u00e4ll.", "SWEDISH"),
        localSpeaker("finnish", "fi+f4", 55, "Tervetuloa illan otteluun.", "vastaan",
                     "Ottelu on p\u00e4\u00e4ttynyt. Kiitos illasta.", "FINNISH"),
        localSpeaker("french", "fr+m4", 70, "Bienvenue au match de ce soir.", "contre",
                     "Le match est termin\u00e9. Merci et bonne soir\u00e9e.", "FRENCH"),
    };
}

// A city's label as words: "CITY_SAN_DIEGO" says "San Diego".
std::string CityWords(const char* label) {
    std::string words;
    bool first = true;
    for (const char* c = label + std::strlen("CITY_"); *c; ++c) {
        if (*c == '_') {
            words += ' ';
            first = true;
            continue;
        }
        words += first ? *c : char(std::tolower(static_cast<unsigned char>(*c)));
        first = false;
    }
    return words;
}

std::vector<std::int16_t>* gSink = nullptr;

int collect(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0)
        gSink->insert(gSink->end(), wav, wav + count);
    return 0;
}

// The library for the length of one writing: started, and stopped again
// whatever happens, so nothing of it outlives the files.
class Synthesizer {
public:
    Synthesizer() {
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate != kSpeechRate) {
            if (rate > 0)
                espeak_Terminate();
            throw std::runtime_error("WriteSpeech - the espeak-ng synthesiser cannot start (" +
                                     std::to_string(rate) + ")");
        }
        espeak_SetSynthCallback(collect);
    }
    ~Synthesizer() { espeak_Terminate(); }
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    void Voice(const Speaker& s) {
        if (espeak_SetVoiceByName(s.voice) != EE_OK)
            throw std::runtime_error(std::string("WriteSpeech - no voice ") + s.voice);
        espeak_SetParameter(espeakPITCH, s.pitch, 0);
        espeak_SetParameter(espeakRANGE, 0, 0);
        espeak_SetParameter(espeakWORDGAP, kWordGap, 0);
    }

    // The phrase at a pace, its loudest sample at kPeak; leading and
    // trailing silence trimmed to 20 ms.
    std::vector<std::int16_t> Say(const std::string& text, int pace) {
        std::vector<std::int16_t> raw;
        gSink = &raw;
        espeak_SetParameter(espeakRATE, pace, 0);
        const espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8, nullptr, nullptr);
        espeak_Synchronize();
        gSink = nullptr;
        if (e != EE_OK || raw.empty())
            throw std::runtime_error("WriteSpeech - \"" + text + "\" was not spoken");
        int peak = 1;
        for (const std::int16_t v : raw)
            peak = std::max(peak, std::abs(int(v)));
        constexpr int kQuiet = 64, kEdge = kSpeechRate / 50;
        std::size_t from = 0, to = raw.size();
        while (from < to && std::abs(int(raw[from])) < kQuiet)
            ++from;
        while (to > from && std::abs(int(raw[to - 1])) < kQuiet)
            --to;
        from = from > std::size_t(kEdge) ? from - std::size_t(kEdge) : 0;
        to = std::min(raw.size(), to + std::size_t(kEdge));
        const float gain = kPeak / float(peak);
        std::vector<std::int16_t> out;
        out.reserve(to - from);
        for (std::size_t i = from; i < to; ++i)
            out.push_back(std::int16_t(float(raw[i]) * gain));
        return out;
    }
};

double powerAt(const std::vector<std::int16_t>& x, double hz) {
    const double w = 2.0 * 3.14159265358979 * hz / kSpeechRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const std::int16_t v : x) {
        const double s0 = double(v) + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return x.empty() ? 0.0 : (s1 * s1 + s2 * s2 - c * s1 * s2) / double(x.size());
}

// The level pitch of a recording: the median of its loud 50 ms frames'
// periods (autocorrelation over 50..300 Hz); then its third harmonic,
// tuned to where the recording is strongest within 3 %. Level speech
// sounds there through every voiced sound, well above the low rumble of a
// match, and no other sound of a match lies near it.
float signature(const std::vector<std::int16_t>& x) {
    constexpr int kFrame = kSpeechRate / 20;
    constexpr int kMinLag = kSpeechRate / 300, kMaxLag = kSpeechRate / 50;
    std::vector<int> lags;
    for (std::size_t a = 0; a + kFrame + kMaxLag <= x.size(); a += kFrame) {
        double energy = 0;
        for (int i = 0; i < kFrame; ++i)
            energy += double(x[a + std::size_t(i)]) * x[a + std::size_t(i)];
        if (energy / kFrame < 1e6)
            continue;
        double best = 0;
        int bestLag = 0;
        for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
            double c = 0;
            for (int i = 0; i < kFrame; ++i)
                c += double(x[a + std::size_t(i)]) * x[a + std::size_t(i + lag)];
            if (c > best)
                best = c, bestLag = lag;
        }
        if (bestLag > 0)
            lags.push_back(bestLag);
    }
    if (lags.empty())
        throw std::runtime_error("WriteSpeech - a recording has no voiced sound");
    std::sort(lags.begin(), lags.end());
    const double nominal = kSignatureHarmonic * kSpeechRate / lags[lags.size() / 2];
    double best = 0, hz = nominal;
    for (double f = nominal * 0.97; f <= nominal * 1.03; f += 0.25)
        if (const double p = powerAt(x, f); p > best)
            best = p, hz = f;
    return float(double(std::lround(hz * 4.0)) / 4.0);
}

} // namespace

std::vector<SpeechChannelFiles> WriteSpeech(bool builtInNames) {
    std::vector<SpeechChannelFiles> out;
    Synthesizer synth;
    for (const Speaker& s : speakers()) {
        synth.Voice(s);
        SpeechChannelFiles f;
        f.speaker = s.name;
        f.bank = s.bankPath;
        f.index = s.indexPath;
        f.big = s.bigPath;
        f.channel = s.channel;
        f.bankNumber = s.bank;
        f.indexNumber = s.index;
        // One table per phrase; the lines no entry names share the last.
        std::map<std::string, int> tableOf;
        auto table = [&](const char* text) {
            const auto [at, added] = tableOf.emplace(text, int(f.phrases.size()));
            if (added)
                f.phrases.push_back(text);
            return at->second;
        };
        const auto has = [&s](Say what) {
            return what == Say::Text || (what == Say::Number && s.numberTable) ||
                   (what == Say::Name && s.names.playerKind) ||
                   (what == Say::Team && s.names.teamKind);
        };
        std::vector<const std::vector<Piece>*> pieces; // each line's, when it says them all
        for (std::uint32_t k = s.firstLine; k <= s.lastLine; ++k) {
            const Phrase* said = nullptr;
            for (const Phrase& p : s.phrases)
                if (k >= p.first && k <= p.last)
                    said = &p;
            const char* text = said ? said->text : s.otherwise;
            if (!text)
                continue;
            f.lines.push_back(std::uint16_t(k));
            f.lineTable.push_back(table(text));
            const bool whole = said && !said->pieces.empty() &&
                               std::all_of(said->pieces.begin(), said->pieces.end(),
                                           [&has](const Piece& p) { return has(p.what); });
            pieces.push_back(whole ? &said->pieces : nullptr);
            if (whole)
                for (const Piece& p : said->pieces)
                    if (p.what == Say::Text)
                        table(p.text);
        }
        std::vector<sndwrite::SpeechIndexRow> rows;
        // One recording at the middle pace, as a table of its own key and
        // sub-key, looked up as the index's kind and number.
        const auto once = [&](const std::string& text, std::uint32_t kind, std::uint32_t number,
                              std::uint16_t key, std::uint16_t subKey) {
            const std::uint32_t base = std::uint32_t(f.bigBytes.size());
            const std::vector<std::int16_t> samples = synth.Say(text, kPaces[1]);
            f.milliseconds = std::max(f.milliseconds, int(samples.size() * 1000 / kSpeechRate));
            const sndwrite::Bytes stream = sndwrite::PcmStream(kSpeechRate, {samples}, 4096);
            f.bigBytes.insert(f.bigBytes.end(), stream.begin(), stream.end());
            f.bigBytes.resize((f.bigBytes.size() + kUnit - 1) / kUnit * kUnit, 0);
            const std::size_t end = (f.bigBytes.size() - base) / kUnit;
            rows.push_back({kind, number,
                            sndwrite::WriteSpeechTable(key, {0}, std::uint16_t(end), 0, subKey),
                            base});
        };
        // A line's own phrase is recorded at three paces; a phrase said
        // only between names and numbers once, at the middle one.
        const std::set<int> linePhrases(f.lineTable.begin(), f.lineTable.end());
        for (std::size_t t = 0; t < f.phrases.size(); ++t) {
            // Each table's recordings lie together, 256-byte aligned, from
            // its audio base.
            const std::uint32_t base = std::uint32_t(f.bigBytes.size());
            const bool paced = linePhrases.count(int(t)) != 0;
            std::vector<std::uint16_t> positions;
            for (const int pace : paced ? std::vector<int>(std::begin(kPaces), std::end(kPaces))
                                        : std::vector<int>{kPaces[1]}) {
                positions.push_back(std::uint16_t((f.bigBytes.size() - base) / kUnit));
                const std::vector<std::int16_t> samples = synth.Say(f.phrases[t], pace);
                if (f.hz == 0) {
                    f.hz = signature(samples);
                    f.pitch = float(f.hz / kSignatureHarmonic);
                }
                f.milliseconds = std::max(f.milliseconds, int(samples.size() * 1000 / kSpeechRate));
                const sndwrite::Bytes stream = sndwrite::PcmStream(kSpeechRate, {samples}, 4096);
                f.bigBytes.insert(f.bigBytes.end(), stream.begin(), stream.end());
                f.bigBytes.resize((f.bigBytes.size() + kUnit - 1) / kUnit * kUnit, 0);
            }
            const std::size_t end = (f.bigBytes.size() - base) / kUnit;
            if (end > 0x7FFF)
                throw std::runtime_error(std::string("WriteSpeech - ") + s.name +
                                         ": a table's recordings are too long");
            rows.push_back({s.kind, std::uint32_t(t),
                            sndwrite::WriteSpeechTable(std::uint16_t(s.firstTable + t), positions,
                                                       std::uint16_t(end), paced ? kRecentRing : 0),
                            base});
        }
        if (s.numberTable) {
            // The jersey numbers.
            for (int n = 1; n <= kNumbers; ++n)
                once("Number " + std::to_string(n) + ".", 4, std::uint32_t(n - 1), s.numberTable,
                     std::uint16_t(n));
            f.numberTable = s.numberTable;
            f.numbers = kNumbers;
        }
        if (s.names.playerKind) {
            // Every spoken player name, under his word.
            for (int n = 0; n < spokennames::kPlayerNames; ++n) {
                const std::uint32_t word = spokennames::PlayerWord(n);
                const std::uint32_t kind = s.names.playerKind != kPlayerKinds ? s.names.playerKind
                                           : word <= 800                      ? 1
                                                                              : 3;
                const std::uint32_t subKey =
                    s.names.rawWord ? word : spokennames::ReducedWord(word);
                once(spokennames::PlayerName(n), kind, word, s.names.playerTable,
                     std::uint16_t(subKey));
            }
            f.playerNameTable = s.names.playerTable;
        }
        if (s.names.builtIn && builtInNames) {
            // Kind 3, as the words above 800 are looked up.
            for (int n = 0; n < CUSTOMDATA_PREFABNAMES; ++n) {
                const std::uint32_t id = std::uint32_t(CUSTOMDATA_PREFABSPEECH + n);
                once(kCustomPrefabNames[n], 3, id, s.names.playerTable, std::uint16_t(id));
            }
            for (const CustomSpeechEntry& city : kCustomCities)
                once(CityWords(city.text), s.names.teamKind, std::uint32_t(city.id),
                     s.names.teamTable, std::uint16_t(city.id));
        }
        if (s.names.teamKind) {
            for (int t = 0; t < spokennames::kTeamNames; ++t) {
                const std::uint32_t id = spokennames::TeamSpeechId(t);
                once(spokennames::TeamName(t), s.names.teamKind, id, s.names.teamTable,
                     std::uint16_t(id));
            }
            f.teamNameTable = s.names.teamTable;
        }
        const auto key = [&s](int t) { return std::uint16_t(s.firstTable + t); };
        const auto fragment = [&](const Piece& p) -> sndwrite::SpeechFragmentSpec {
            switch (p.what) {
            case Say::Number:
                return {s.numberTable, p.arg, 1};
            case Say::Name:
                return {s.names.playerTable, p.arg, 1};
            case Say::Team:
                return {s.names.teamTable, p.arg, 1};
            case Say::Text:
                break;
            }
            return {key(tableOf.at(p.text))};
        };
        std::vector<sndwrite::SpeechLineSpec> lines;
        for (std::size_t i = 0; i < f.lines.size(); ++i) {
            const std::uint16_t said = key(f.lineTable[i]);
            sndwrite::SpeechLineSpec line{f.lines[i], s.maxAge, 10, {said}, {}};
            if (const std::vector<Piece>* all = pieces[i]) {
                // The line with every number and name its request carries;
                // else, when it has a number, with the number alone; else
                // the line alone (a piece's word that names no table of
                // the match fails its variant).
                sndwrite::SpeechVariantSpec whole{1, {}}, numbered{0, {}};
                bool named = false, number = false;
                for (const Piece& p : *all) {
                    whole.fragments.push_back(fragment(p));
                    named |= p.what == Say::Name;
                    number |= p.what == Say::Number;
                    if (p.what != Say::Name)
                        numbered.fragments.push_back(fragment(p));
                }
                line.variants = {whole};
                if (named && number)
                    line.variants.push_back(numbered);
                line.variants.push_back({0, {{said}}});
            }
            lines.push_back(std::move(line));
        }
        f.bankBytes = sndwrite::WriteSpeechLineBank(s.bank, s.index, lines);
        // Version 6: the play-by-play counts kinds 2, 5 and 6.
        f.indexBytes = sndwrite::WriteSpeechIndex(6, std::move(rows));
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace sndc
