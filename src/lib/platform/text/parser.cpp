/*
 * Splits text into commands with arguments, then hands them out in order. The constructors run
 * Parse, which copies everything into m_commands and closes it with an end marker, so the list is
 * never empty and the source text is no longer needed. FindCommand moves forward to a command, and
 * the getters then take its arguments one by one through NextArg. Problems met by the getters go
 * to one report hook shared by all parsers, and the getters still return a default or converted
 * value.
 */
#include "lib/platform/text/parser.h"

#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// Longer tokens lose their tail; names and arguments are then cut to MAXTEXT when stored.
constexpr std::size_t MAXTOKEN = 1023;
constexpr std::size_t MAXTEXT = 255;

ParserReportFn g_reporthook = nullptr;

bool isseparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '=';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

CParser::CParser(const char* name, const char* text, std::size_t length)
    : m_name(name ? std::string(name).substr(0, MAXTEXT) : std::string()) {
    Parse(text, text ? length : 0);
}

CParser::CParser(const char* archivepath, const char* member, int, int)
    : m_name(member ? std::string(member).substr(0, MAXTEXT) : std::string()) {
    std::uint32_t size = 0;
    void* data =
        member && archivepath ? FILELOC_loadmember(member, archivepath, 0x500, &size) : nullptr;
    // Every token is copied, so the loaded buffer can be freed straight after.
    Parse(static_cast<const char*>(data), data ? size : 0);
    if (data)
        MEM_freebuffer(data);
}

CParser::~CParser() = default;

ParserReportFn CParser::SetReportHook(ParserReportFn hook) {
    const ParserReportFn old = g_reporthook;
    g_reporthook = hook;
    return old;
}

// A token that ends in an unquoted colon opens a command, and later tokens are its arguments:
// "Size: 3, 4" gives SIZE: with "3" and "4". A zero byte ends the text as surely as its length
// does. When parsing stops early, the commands gathered so far are kept.
void CParser::Parse(const char* text, std::size_t length) {
    std::string token;
    bool intoken = false, colon = false, inquote = false, incomment = false;
    int line = 1;
    char prev = 0;

    auto append = [&](char c, bool quoted) {
        if (!intoken) {
            intoken = true;
            token.clear();
        }
        if (token.size() < MAXTOKEN)
            token.push_back(c);
        // Tracks just the latest character, and does so even when a full token drops it, so an
        // overlong command name is still recognised.
        colon = c == ':' && !quoted;
    };
    // False when parsing has to stop (an argument before any command).
    auto endtoken = [&]() {
        if (!intoken)
            return true;
        intoken = false;
        if (colon) {
            colon = false;
            Command cmd;
            // The colon stays part of the name, unless the cut removes it, so FindCommand has to
            // be given "SIZE:" and not "SIZE".
            cmd.name = token.substr(0, MAXTEXT);
            for (char& c : cmd.name)
                c = upper(c);
            cmd.line = line;
            m_commands.push_back(std::move(cmd));
            return true;
        }
        if (m_commands.empty())
            return false; // "No command %s"
        m_commands.back().args.push_back(token.substr(0, MAXTEXT));
        return true;
    };

    std::size_t i = 0;
    for (;;) {
        char c = i < length ? text[i] : 0;
        // Steps over the carriage return and handles the character behind it in the same pass, so
        // CR LF counts as one line end.
        if (c == '\r') {
            ++i;
            c = i < length ? text[i] : 0;
        }
        const bool atend = c == 0;
        if (atend || c == '\n') {
            // Quotes cannot span lines; the open token is dropped and parsing stops.
            if (inquote)
                break; // "Unterminated quotes %s"
            incomment = false;
            // The token ends on the line it was written on.
            if (!endtoken())
                break;
            if (atend)
                break;
            ++line;
            prev = c;
            ++i;
            continue;
        }
        const char next = i + 1 < length ? text[i + 1] : 0;
        if (incomment) {
            prev = c;
            ++i;
            continue;
        }
        if (c == '"') {
            // A doubled quote inside quotes stands for one quote character: "a""b" gives a"b.
            if (inquote && next == '"') {
                append('"', true);
                prev = '"';
                i += 2;
                continue;
            }
            // "" right after a command's name or argument is an empty argument.
            if (prev == '"' && !m_commands.empty() && !intoken)
                m_commands.back().args.emplace_back();
            inquote = !inquote;
            prev = c;
            ++i;
            continue;
        }
        if (c == '/' && prev == '/' && !inquote) {
            // The first slash was already added to the token, so it is taken off again: 12//note
            // leaves 12. A token that was nothing but that slash disappears.
            if (intoken && !token.empty()) {
                token.pop_back();
                if (token.empty())
                    intoken = false;
                else
                    colon = token.back() == ':';
            }
            incomment = true;
            prev = c;
            ++i;
            continue;
        }
        // Separators in front of a token are skipped, inside quotes too; once the token has begun,
        // quoted ones are kept.
        if (!intoken) {
            if (!isseparator(c))
                append(c, inquote);
        } else if (inquote) {
            append(c, true);
        } else if (isseparator(c)) {
            if (!endtoken())
                break;
        } else if (colon) {
            // The character after a command's colon is swallowed with it.
            if (!endtoken())
                break;
        } else {
            append(c, false);
        }
        prev = c;
        ++i;
    }

    // FindCommand stops before this entry and uses its index to mean that nothing is left.
    Command end;
    end.name = "NOT_USED";
    m_commands.push_back(std::move(end));
    m_hascurrent = false;
}

// Searches onward from the command after the current one and never rewinds; after a miss, later
// calls miss too. A null name matches any command, so repeated calls with null visit them all. The
// comparison ignores case.
const char* CParser::FindCommand(const char* name) {
    const std::size_t last = m_commands.size() - 1; // the end marker
    std::size_t i = m_started ? m_current + 1 : 0;
    m_started = true;
    for (; i < last; ++i)
        if (!name || strcasecmp(m_commands[i].name.c_str(), name) == 0)
            break;
    if (i >= last) {
        m_current = last;
        m_hascurrent = false;
        m_arg = 0;
        return nullptr;
    }
    m_current = i;
    m_hascurrent = true;
    m_arg = 0;
    return m_commands[i].name.c_str();
}

// Counts all arguments of the current command, including those already read.
int CParser::GetArgCount() const {
    return m_hascurrent ? int(m_commands[m_current].args.size()) : 0;
}

// All getters share this position, so each call uses up one argument whatever type it is read as.
const std::string* CParser::NextArg() {
    if (!m_hascurrent || m_arg >= m_commands[m_current].args.size())
        return nullptr;
    return &m_commands[m_current].args[m_arg++];
}

const char* CParser::GetOptionalString() {
    const std::string* arg = NextArg();
    return arg ? arg->c_str() : nullptr;
}

// Unlike GetOptionalString, reports a missing argument and returns an empty text, never null.
const char* CParser::GetString() {
    const std::string* arg = NextArg();
    if (!arg) {
        Report("Not enough arguments %s", Location().c_str());
        return "";
    }
    return arg->c_str();
}

// Reads as far as the digits go: "0x1F" gives 31, "12ab" gives 12 and a lone "-" gives 0. The
// prefix must be a lower-case x, so "0X1F" stops after the zero. Text that starts otherwise is
// reported and gives 0, and the argument is used up all the same.
std::int32_t CParser::GetInt() {
    const std::string* arg = NextArg();
    if (!arg) {
        Report("Not enough arguments %s", Location().c_str());
        return 0;
    }
    const std::string& s = *arg;
    // Accumulated modulo 2^32, as a 32-bit conversion would wrap.
    std::uint32_t v = 0;
    if (s.size() >= 2 && s[0] == '0' && s[1] == 'x') {
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            v = v * 16 + std::uint32_t(d);
        }
        return std::int32_t(v);
    }
    if (!s.empty() && ((s[0] >= '0' && s[0] <= '9') || s[0] == '-')) {
        const bool negative = s[0] == '-';
        for (std::size_t i = negative ? 1 : 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            v = v * 10 + std::uint32_t(s[i] - '0');
        // Negated while unsigned, so that -2147483648 needs no signed overflow.
        return std::int32_t(negative ? 0u - v : v);
    }
    Report("Expected a number but found %s %s\n", s.c_str(), Location().c_str());
    return 0;
}

std::int16_t CParser::GetShort() {
    const std::int32_t v = GetInt();
    // Both signed and unsigned 16-bit values pass: 65535 comes back as -1. Others are reported,
    // and their low 16 bits are still returned, so 65536 gives 0.
    if (v < -32768 || v > 65535)
        Report("Parameter %d wouldn't fit into short %s\n", v, Location().c_str());
    return std::int16_t(std::uint16_t(std::uint32_t(v) & 0xFFFF));
}

float CParser::GetFloat() {
    const std::string* arg = NextArg();
    if (!arg) {
        Report("Not enough arguments %s", Location().c_str());
        return 0.0f;
    }
    float f = 0.0f;
    // Text that is not a number gives 0 without a report, unlike in GetInt.
    if (std::sscanf(arg->c_str(), "%f", &f) != 1)
        return 0.0f;
    return f;
}

// Gives the line of the current command, not of the argument. A name of at most 255 characters
// fits the buffer with any line number.
std::string CParser::Location() const {
    char buf[300];
    if (m_hascurrent)
        std::snprintf(buf, sizeof buf, "at line %d in %s\n", m_commands[m_current].line,
                      m_name.c_str());
    else
        std::snprintf(buf, sizeof buf, "in %s\n", m_name.c_str());
    return buf;
}

void CParser::Report(const char* format, ...) {
    if (!g_reporthook)
        return;
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // The text is cut to 1023 characters and lives on this stack frame, so a hook that keeps it
    // must copy it.
    g_reporthook(buf);
}
