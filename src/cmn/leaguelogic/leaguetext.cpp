/*
 * Builds each text directly in the caller's buffer with a few shared helpers. A function that
 * begins a text calls Start, picks a layout by the current language, and writes it in one go with
 * Print or piece by piece with Append. FormatDecimal, FormatInteger and FormatMoney form a chain:
 * digits are printed with a '.' first, trimmed, and only then localized in place, because trimming
 * looks for that point. Sentence frames are arrays indexed by language, so the range is checked
 * before a frame is read. Nothing is remembered between calls.
 */
#include "cmn/leaguelogic/leaguetext.h"

#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The values index the frame and round tables. LONGEST is 5, one past the last entry of a
// five-element row, so it must be filtered out before indexing.
enum Language : int { ENGLISH = 0, SWEDISH, GERMAN, FINNISH, FRENCH, LONGEST };

// Empties the output; false when there is nothing to write into or the
// string tables are not running.
bool Start(char* out, std::size_t size) {
    // A null buffer or a size of 0 is refused before the first write. The text is emptied before
    // the tables are checked, so a caller that returns on false still leaves a valid empty string.
    if (!out || size == 0)
        return false;
    out[0] = 0;
    return WORDAPI_get() != nullptr;
}

// Read anew on each call, so a language change shows in the next text that is built.
int Lang() {
    return WORDAPI_getlanguage();
}

// printf into the output, cut to its size.
void Print(char* out, std::size_t size, const char* format, ...) {
    // vsnprintf ends the text with a zero whenever size is above 0, which Start has already
    // ensured for the outputs. The arguments must not point into out, since source and target may
    // not overlap.
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
}

// Appends, cut to the size.
void Append(char* text, std::size_t size, const char* more) {
    const std::size_t used = std::strlen(text);
    // A full buffer or a null addition leaves the text as it is. The existing text must already
    // end in a zero, as its length decides where writing goes on.
    if (used + 1 >= size || !more)
        return;
    std::snprintf(text + used, size - used, "%s", more);
}

// Passing null to a %s conversion is undefined, so optional names go through here and show as
// nothing.
const char* Safe(const char* text) {
    return text ? text : "";
}

// A sentence frame per language; null where a language has none.
struct Frames {
    const char* text[5];
};

const char* Frame(const Frames& f) {
    const int language = Lang();
    // Both bounds are tested because the test language has no element in the array; it gets null
    // instead, and the caller then writes nothing.
    return language >= ENGLISH && language <= FRENCH ? f.text[language] : nullptr;
}

// These are string table names, not display texts. They pass through TEXT_GetWord, so a month
// missing from the tables appears as the English capitals given here.
constexpr const char* kMonths[12] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                     "MAY",       "JUNE",     "JULY",     "AUGUST",
                                     "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

} // namespace

// The result is either the table's text or the caller's own pointer, so it must not be kept longer
// than name itself lives.
const char* TEXT_GetWord(const char* name) {
    if (!name)
        return "";
    const char* text = WORDAPI_findstring(FEHashUpper(name));
    // A string that is present but not loaded is recognised by its content, and is treated like a
    // missing one.
    if (!text || std::strcmp(text, WORDAPI_UNLOADED) == 0)
        return name;
    return text;
}

void TEXT_FormatNumber(char* out, std::size_t size, float value, bool comma, int decimals) {
    if (!Start(out, size))
        return;
    // At least one decimal guarantees a point in the printed number. The backward scan below stops
    // there; without a point it would strip the zeros of a whole number such as 100.
    if (decimals <= 0)
        decimals = 1;
    Print(out, size, "%.*f", decimals, double(value));
    bool zeros = true;
    // Walks from the end, cutting zeros until another digit is met. 1.50 loses its last 0, the 5
    // clears the flag, and the point stays or becomes a comma: "1,5". With 2.00 the flag is still
    // set at the point, so that is cut too, leaving "2".
    for (std::size_t i = std::strlen(out); i-- > 0;) {
        if (out[i] == '.') {
            if (zeros)
                out[i] = 0;
            else if (comma)
                out[i] = ',';
            break;
        }
        if (out[i] == '0' && zeros)
            out[i] = 0;
        else
            zeros = false;
    }
}

void TEXT_FormatWeight(char* out, std::size_t size, std::int32_t pounds) {
    if (!Start(out, size))
        return;
    if (Lang() == ENGLISH) {
        Print(out, size, "%d %s", pounds, TEXT_GetWord("SHORT_POUNDS"));
        return;
    }
    char number[32];
    // Pounds become kilograms with one decimal: 200 gives 90.70, shown as "90,7". The comma is
    // used in every language that reaches this line.
    TEXT_FormatNumber(number, sizeof number, float(pounds) * 0.45351475f, true, 1);
    Print(out, size, "%s %s", number, TEXT_GetWord("SHORT_KILO"));
}

void TEXT_FormatHeight(char* out, std::size_t size, std::int32_t inches, bool feet) {
    if (!Start(out, size))
        return;
    if (Lang() == ENGLISH) {
        // Division and remainder by 12 split the inches: 73 becomes 6' 1". Without the feet flag
        // the same height is shown as 73".
        if (feet)
            Print(out, size, "%d' %d\"", inches / 12, inches % 12);
        else
            Print(out, size, "%d\"", inches);
        return;
    }
    char number[32];
    // Inches go to feet and then to metres, with two decimals: 72 gives 6 feet, 1.8287 metres,
    // shown as "1,83".
    TEXT_FormatNumber(number, sizeof number, float(inches) * 0.083333336f * 0.30478513f, true, 2);
    Print(out, size, "%s %s", number, TEXT_GetWord("SHORT_METER"));
}

void TEXT_FormatNumericDate(char* out, std::size_t size, std::int32_t year, std::int32_t month,
                            std::int32_t day) {
    if (!Start(out, size))
        return;
    // For month 3, day 9, year 2004, English gives 3/9/2004, German and the test language
    // 9.3.2004, and the rest 9/3/2004.
    switch (Lang()) {
    case ENGLISH:
        Print(out, size, "%d/%d/%d", month, day, year);
        break;
    case GERMAN:
    case LONGEST:
        Print(out, size, "%d.%d.%d", day, month, year);
        break;
    default:
        Print(out, size, "%d/%d/%d", day, month, year);
        break;
    }
}

void TEXT_FormatDate(char* out, std::size_t size, std::int32_t year, std::int32_t month,
                     std::int32_t day) {
    // Zero-based indexes become calendar numbers here, so month 0 and day 0 print as 1 and 1.
    // Values that already count from 1 belong in TEXT_FormatNumericDate.
    TEXT_FormatNumericDate(out, size, year, month + 1, day + 1);
}

void TEXT_FormatLongDate(char* out, std::size_t size, std::int32_t year, std::int32_t month,
                         std::int32_t day) {
    // Start has to come first in this test: it empties the output, so a month outside the name
    // table leaves an empty text rather than the old one.
    if (!Start(out, size) || month < 0 || month > 11)
        return;
    const char* name = TEXT_GetWord(kMonths[month]);
    const int d = day + 1;
    switch (Lang()) {
    case ENGLISH:
        Print(out, size, "%s %d, %d", name, d, year);
        break;
    case SWEDISH:
        Print(out, size, "%d %s %d", d, name, year);
        break;
    case GERMAN:
    case LONGEST:
        Print(out, size, "%d. %s %d", d, name, year);
        break;
    case FINNISH:
        Print(out, size, "%d. %s, %d", d, name, year);
        break;
    case FRENCH:
        // Only the first of the month is an ordinal in French. "%der" is a plain %d followed by
        // the letters "er", giving "1er".
        Print(out, size, d == 1 ? "%der %s %d" : "%d %s %d", d, name, year);
        break;
    default:
        break;
    }
}

void TEXT_FormatPercent(char* out, std::size_t size, float value, int decimals) {
    if (!Start(out, size))
        return;
    // The format's single precision digit.
    if (decimals < 0)
        decimals = 0;
    if (decimals > 9)
        decimals = 9;
    // French puts a space before the percent sign. The doubled %% prints a single one.
    Print(out, size, Lang() == FRENCH ? "%.*f %%" : "%.*f%%", decimals, double(value));
}

void TEXT_GroupDigits(char* text, std::size_t size, char group, char decimal) {
    if (!text || size == 0)
        return;
    std::size_t length = 0;
    // Stops at the zero or at size - 1 characters, so text without an end is never read past its
    // buffer; the write below then closes it.
    while (length + 1 < size && text[length])
        ++length;
    text[length] = 0;
    const char* point = std::strchr(text, '.');
    const std::size_t whole = point ? std::size_t(point - text) : length;
    // A leading sign is kept out of the digit count, so "-1234" has four digits and stays
    // ungrouped.
    const std::size_t sign = whole > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::size_t digits = whole - sign;
    // Grouping makes the text longer, so the result is built apart and copied back; writing in
    // place would overwrite digits not yet read. Both this array and size can cut the end.
    char result[256];
    std::size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < sizeof result)
            result[n++] = c;
    };
    for (std::size_t i = 0; i < length; ++i) {
        // A separator goes in where the digits left before the point are a multiple of three. In
        // "12345.6" whole is 5, so index 2 qualifies and the result is "12.345,6" in German style.
        // The test i > sign prevents a separator in front of the first digit, as in "-123456".
        if (i >= sign && i < whole && digits > 4 && i > sign && (whole - i) % 3 == 0)
            put(group);
        // Without a point, whole equals length and the loop never reaches it, so no decimal
        // character is written.
        put(i == whole ? decimal : text[i]);
    }
    result[n] = 0;
    std::snprintf(text, size, "%s", result);
}

// Expects plain digits with '.' as the point. It must run once only, since a German group
// character would be taken for a point the second time.
void TEXT_LocalizeNumber(char* text, std::size_t size) {
    switch (Lang()) {
    case GERMAN:
    case LONGEST:
        TEXT_GroupDigits(text, size, '.', ',');
        break;
    case SWEDISH:
    case FINNISH:
    case FRENCH:
        TEXT_GroupDigits(text, size, ' ', ',');
        break;
    default:
        break;
    }
}

void TEXT_FormatDecimal(char* out, std::size_t size, float value, int decimals) {
    if (!Start(out, size))
        return;
    if (decimals < 0)
        decimals = 0;
    Print(out, size, "%.*f", decimals, double(value));
    std::size_t length = std::strlen(out);
    const char* point = std::strchr(out, '.');
    if (point) {
        int cut = 0;
        // Cuts at most the printed decimals. 2.50 becomes "2.5", while 10.0 loses its 0 and then
        // the bare point, giving "10".
        while (cut < decimals && length > 0 && out[length - 1] == '0') {
            out[--length] = 0;
            ++cut;
        }
        if (length > 0 && out[length - 1] == '.')
            out[--length] = 0;
    }
    // Comes last because the trimming above searches for '.', which localizing may replace or use
    // for grouping.
    TEXT_LocalizeNumber(out, size);
}

void TEXT_FormatInteger(char* out, std::size_t size, std::int32_t value) {
    if (!Start(out, size))
        return;
    Print(out, size, "%d", value);
    TEXT_LocalizeNumber(out, size);
}

// The output is emptied again inside TEXT_FormatInteger, which is harmless as nothing has been
// written yet. In the other branch a separate buffer holds the number, so that it can be printed
// into out inside its currency frame.
void TEXT_FormatMoney(char* out, std::size_t size, std::int32_t amount, bool whole) {
    if (!Start(out, size))
        return;
    const bool french = Lang() == FRENCH;
    char number[64];
    if (whole) {
        if (french)
            Print(out, size, "%d$", amount);
        else
            TEXT_FormatInteger(out, size, amount);
        return;
    }
    const bool small = amount < 100000;
    // One decimal at most in both ranges: 1500000 becomes 1.5 and shows as "$1.5 M", or "1,5 M$"
    // in French. 99999 stays in units and shows as "$99999" in English and "99 999$" in French.
    TEXT_FormatDecimal(number, sizeof number, small ? float(amount) : float(amount * 0.000001), 1);
    if (french)
        Print(out, size, small ? "%s$" : "%s M$", number);
    else
        Print(out, size, small ? "$%s" : "$%s M", number);
}

void TEXT_FormatNewsSentence(char* out, std::size_t size, const char* first, const char* second,
                             std::int32_t firstScore, std::int32_t secondScore) {
    if (!Start(out, size))
        return;
    // Each score carries its own leading space, so a score left out leaves no gap after the team
    // name.
    char a[16] = "", b[16] = "";
    if (firstScore != -1)
        std::snprintf(a, sizeof a, " %d", firstScore);
    if (secondScore != -1)
        std::snprintf(b, sizeof b, " %d", secondScore);
    // English names the visitors first, so both the teams and their scores change places. First A
    // with 3 and second B with 2 gives "B 2 @ A 3", elsewhere "A 3 - B 2".
    if (Lang() == ENGLISH)
        Print(out, size, "%s%s @ %s%s", Safe(second), b, Safe(first), a);
    else
        Print(out, size, "%s%s - %s%s", Safe(first), a, Safe(second), b);
}

namespace {

constexpr Frames kAnd = {{" and ", " och ", " und ", " ja ", " et "}};
// The order of %d and %s differs between these frames, and PickText passes its arguments to match.
// A changed frame needs the same change there, since a mismatch is undefined behaviour.
constexpr Frames kPick = {{"%d %s round pick", "%d %s rundans val", "den %s. Runden-Pick %d",
                           "%s. kierroksen valinta vuonna %d", ".%s choix de tour %d"}};
// Rows are languages and columns are pick kinds, so kind 0 is the first round.
constexpr const char* kRounds[5][5] = {
    {"1st", "2nd", "3rd", "4th", "5th"}, {"1:a", "2:a", "3:e", "4:e", "5:e"},
    {"1", "2", "3", "4", "5"},           {"1", "2", "3", "4", "5"},
    {"1er", "2e", "3e", "4e", "5e"},
};

// Indexes both tables unchecked. TEXT_FormatTradeItems, its caller, has already limited language
// and kind to 0..4.
void PickText(char* out, std::size_t size, const TextTradeItem& item, int language) {
    const char* round = kRounds[language][item.kind];
    // The year comes first in English and Swedish, last in the others.
    if (language == ENGLISH || language == SWEDISH)
        Print(out, size, kPick.text[language], item.year, round);
    else
        Print(out, size, kPick.text[language], round, item.year);
}

} // namespace

// Adds to what text already holds and does not empty it, so the caller must have started the text.
void TEXT_FormatTradeItems(char* text, std::size_t size, std::int32_t count,
                           const TextTradeItem* items, int language) {
    if (!text || size == 0 || !items || language < ENGLISH || language > FRENCH)
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        const TextTradeItem& item = items[i];
        // The separator is written before an item, and the last one gets the "and" word: two items
        // read "A and B", three read "A, B and C".
        if (i > 0)
            Append(text, size, i == count - 1 ? kAnd.text[language] : ", ");
        if (item.kind == TEXT_TRADEPLAYER) {
            char name[sizeof item.name];
            // The precision stops reading after 127 characters, so a name that fills its array
            // without a zero is not overrun.
            std::snprintf(name, sizeof name, "%.*s", int(sizeof item.name - 1), item.name);
            Append(text, size, name);
        } else if (item.kind >= 0 && item.kind <= 4) {
            char pick[160];
            PickText(pick, sizeof pick, item, language);
            Append(text, size, pick);
        }
    }
}

void TEXT_FormatTradeSentence(char* out, std::size_t size, const char* teamA, std::int32_t countA,
                              const TextTradeItem* itemsA, const char* teamB, std::int32_t countB,
                              const TextTradeItem* itemsB) {
    if (!Start(out, size))
        return;
    // The French word is split into two literals because a hex escape takes in every hex digit
    // that follows, and the c of "change" is one.
    static constexpr Frames kTrades = {{" trades ", " byter ", " transferiert ", " treidaa: ",
                                        " \xE9"
                                        "change "}};
    static constexpr Frames kTo = {{" to ", " med ", " zu ", " joukkueelle ", " contre "}};
    static constexpr Frames kFor = {{" for ", " f\xF6r ", " und erh\xE4lt ", " ja saa: ", " de "}};
    const int language = Lang();
    if (language < ENGLISH || language > FRENCH)
        return;
    Append(out, size, Safe(teamA));
    Append(out, size, kTrades.text[language]);
    TEXT_FormatTradeItems(out, size, countA, itemsA, language);
    Append(out, size, kTo.text[language]);
    // French names the second team's items before the team: A, its items, "contre", B's items,
    // "de", B. The other languages put team B between the two lists.
    if (language == FRENCH) {
        TEXT_FormatTradeItems(out, size, countB, itemsB, language);
        Append(out, size, kFor.text[language]);
        Append(out, size, Safe(teamB));
    } else {
        Append(out, size, Safe(teamB));
        Append(out, size, kFor.text[language]);
        TEXT_FormatTradeItems(out, size, countB, itemsB, language);
    }
}

void TEXT_FormatTransferSentence(char* out, std::size_t size, const char* team, const char* player,
                                 std::int32_t years) {
    // The same range holds for every language; outside it the text stays empty.
    if (!Start(out, size) || years < 0 || years > 6)
        return;
    const int language = Lang();
    if (language < ENGLISH || language > FRENCH)
        return;
    char contract[64] = "";
    // With 0 years the contract stays empty and the sentence names no length.
    if (years > 0) {
        switch (language) {
        case ENGLISH:
            Print(contract, sizeof contract, "%d year contract", years);
            break;
        case SWEDISH:
            Print(contract, sizeof contract, "%d \xE5r", years);
            break;
        case GERMAN:
            // The German contract begins with a space because its sentence frame has none before
            // the last %s.
            Print(contract, sizeof contract, years == 1 ? " %d Jahr" : " %d Jahre", years);
            break;
        case FINNISH:
            Print(contract, sizeof contract, "%d:n vuoden sopimuksen", years);
            break;
        default:
            Print(contract, sizeof contract, years == 1 ? "%d an" : "%d ans", years);
            break;
        }
    }
    switch (language) {
    case ENGLISH:
        Print(out, size, "%s sign %s to %s", Safe(team), Safe(player), contract);
        break;
    case SWEDISH:
        Print(out, size, "%s v\xE4rvar %s p\xE5 %s", Safe(team), Safe(player), contract);
        break;
    case GERMAN:
        Print(out, size, "%s verpflichtet %s f\xFCr%s", Safe(team), Safe(player), contract);
        break;
    case FINNISH:
        Print(out, size, "%s ja %s tekiv\xE4t %s", Safe(team), Safe(player), contract);
        break;
    default:
        // The French frame puts the player and contract first and the team last, so the argument
        // order differs from the cases above.
        Print(out, size, "%s %s \xE0 %s", Safe(player), contract, Safe(team));
        break;
    }
}

void TEXT_FormatStandingsEntry(char* out, std::size_t size, const char* team, std::int32_t points) {
    if (!Start(out, size))
        return;
    static constexpr Frames kPoints = {{"points", "po\xE4ng", "Punkte", "pistett\xE4", "points"}};
    // A null frame, as for the test language, leaves the text empty.
    if (const char* word = Frame(kPoints))
        Print(out, size, "%s %d %s", Safe(team), points, word);
}

void TEXT_FormatInjurySentence(char* out, std::size_t size, const char* player, const char* team,
                               const char* injury, std::int32_t daysOut) {
    if (!Start(out, size))
        return;
    static constexpr Frames kOneWeek = {{"1 week", "1", "1 Woche", "1", "1 semaine"}};
    static constexpr Frames kWeeks = {{"%d weeks", "%d", "%d Wochen", "%d", "%d semaines"}};
    const int language = Lang();
    if (language < ENGLISH || language > FRENCH)
        return;
    char duration[32];
    // Under seven days counts as one week; from there it is the full weeks plus one, so 10 days
    // gives 10 / 7 + 1 = 2.
    if (daysOut / 7 < 1)
        Print(duration, sizeof duration, "%s", kOneWeek.text[language]);
    else
        Print(duration, sizeof duration, kWeeks.text[language], daysOut / 7 + 1);
    const char* p = Safe(player);
    const char* t = Safe(team);
    const char* i = Safe(injury);
    switch (language) {
    case ENGLISH:
        Print(out, size, "%s %s out %s with %s", t, p, duration, i);
        break;
    case SWEDISH:
        // Swedish and Finnish durations are bare numbers, since the word for weeks stands in the
        // sentence itself.
        Print(out, size, "%s %s borta %s veckor med %s", t, p, duration, i);
        break;
    case GERMAN:
        Print(out, size, "%s von %s muss %s aussetzen (%s)", p, t, duration, i);
        break;
    case FINNISH:
        Print(out, size, "%s %s poissa %s viikkoa, %s", t, p, duration, i);
        break;
    default:
        Print(out, size, "%s (%s) indisponible %s suite \xE0 %s", p, t, duration, i);
        break;
    }
}

void TEXT_FormatSeriesSentence(char* out, std::size_t size, const char* teamA, std::int32_t winsA,
                               const char* teamB, std::int32_t winsB, bool finished) {
    if (!Start(out, size))
        return;
    const int language = Lang();
    if (language < ENGLISH || language > FRENCH)
        return;
    const char* a = Safe(teamA);
    const char* b = Safe(teamB);
    // English and German put each team's wins after its name.
    const bool paired = language == ENGLISH || language == GERMAN;
    // Equal wins come first and have their own frame, whatever finished says. The score is passed
    // twice, once for the teams and once for the brackets.
    if (winsA == winsB) {
        static constexpr Frames kTied = {{"%s %d @ %s %d (series tied %d - %d)",
                                          "%s - %s  %d %d (serien oavjord %d - %d)",
                                          "%s %d - %s %d (Playoffs unentschieden %d - %d)",
                                          "%s - %s  %d %d (sarja tasan %d - %d)",
                                          "%s - %s\xA0: %d - %d (\xE9"
                                          "galit\xE9 %d - %d)"}};
        if (paired)
            Print(out, size, kTied.text[language], a, winsA, b, winsB, winsA, winsB);
        else
            Print(out, size, kTied.text[language], a, b, winsA, winsB, winsA, winsB);
        return;
    }
    // Names and wins are swapped together so that a is the leader from here on. With A on 2 and B
    // on 3, English reads "B 3 @ A 2 (B leads series 3 - 2)".
    if (winsB > winsA) {
        const char* name = a;
        a = b;
        b = name;
        const std::int32_t wins = winsA;
        winsA = winsB;
        winsB = wins;
    }
    static constexpr Frames kLeads = {
        {"%s %d @ %s %d (%s leads series %d - %d)", "%s - %s  %d %d (%s leder serien med %d - %d)",
         "%s %d - %s %d (%s f\xFChrt in Playoffs %d - %d)",
         "%s - %s  %d %d (%s johtaa sarjaa %d - %d)", "%s - %s\xA0: %d - %d (%s m\xE8ne %d - %d)"}};
    static constexpr Frames kWins = {{"%s %d @ %s %d (%s wins series %d - %d)",
                                      "%s - %s  %d %d (%s vinner serien med %d - %d)",
                                      "%s %d - %s %d (%s gewinnt Playoffs %d - %d)",
                                      "%s - %s  %d %d (%s voittaa sarjan %d - %d)",
                                      "%s - %s\xA0: %d - %d (%s s'impose %d - %d)"}};
    // Only the caller's flag separates a won series from a lead; the number of wins is not
    // examined.
    const char* frame = (finished ? kWins : kLeads).text[language];
    // The two branches pass the same values in different order, and the paired languages must
    // match the frames that alternate %s and %d.
    if (paired)
        Print(out, size, frame, a, winsA, b, winsB, a, winsA, winsB);
    else
        Print(out, size, frame, a, b, winsA, winsB, a, winsA, winsB);
}

void TEXT_FormatDraftOrderEntry(char* out, std::size_t size, const char* team,
                                std::int32_t position) {
    // The position counts from 0, so 0 shows as "1.".
    if (Start(out, size))
        Print(out, size, "%d. %s", position + 1, Safe(team));
}

void TEXT_FormatDraftPickEntry(char* out, std::size_t size, const char* lastName, const char* team,
                               const char* positionAbbreviation) {
    if (Start(out, size))
        Print(out, size, "%s %s %s", Safe(lastName), Safe(positionAbbreviation), Safe(team));
}
