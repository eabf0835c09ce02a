// Command-file parser: tuning and preference texts made of commands (a name
// ending in ':') each followed by its arguments. The caller walks the commands
// forward once and reads the arguments with typed getters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Receives every message of the getters, already formatted with the location.
// None is installed by default: the messages are there for a host that wants
// to show them.
using ParserReportFn = void (*)(const char* message);

class CParser {
public:
    // Reads the member of the archive at archivepath (a missing member leaves
    // only the end marker). The last two arguments are not used.
    CParser(const char* archivepath, const char* member, int unused1, int unused2);
    // Parses text (up to length bytes or the first zero byte); name is used in
    // the location of messages.
    CParser(const char* name, const char* text, std::size_t length);
    ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // Next command's name (with its colon, upper-cased), or null at the end.
    // With a name, skips forward to the next command of that name, letter case
    // ignored; never goes back.
    const char* FindCommand(const char* name = nullptr);
    int GetArgCount() const;
    const char* GetString();
    // Next argument, or null (without a message) when none is left.
    const char* GetOptionalString();
    std::int32_t GetInt();
    // Low 16 bits of GetInt; values outside -32768..65535 are reported.
    std::int16_t GetShort();
    float GetFloat();

    static ParserReportFn SetReportHook(ParserReportFn hook);

private:
    struct Command {
        std::string name; // up to 255 characters; "NOT_USED" for the end marker
        int line = 0;     // 1-based line on which the name ended; 0 for the end marker
        std::vector<std::string> args;
    };

    void Parse(const char* text, std::size_t length);
    const std::string* NextArg();
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string Location() const;

    std::string m_name;              // file name, up to 255 characters
    std::vector<Command> m_commands; // file order, end marker last
    std::size_t m_current = 0;       // index of the current command
    bool m_hascurrent = false;       // false before the first lookup and at the end
    bool m_started = false;          // a lookup has been made
    std::size_t m_arg = 0;           // argument cursor of the current command
};
