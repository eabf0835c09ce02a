/*
 * Splits a text such as "Name=arg,arg;Name=arg" into statements while copying the text only once.
 * Parse sizes its arrays from a first pass over the source, then writes a zero over each delimiter
 * in the copy, so names and arguments become C strings inside it. Is compares such a record with a
 * wanted name and argument count. Pointers taken from a statement last only until Free or the next
 * Parse.
 */
#include "lib/zqgl/statement_list.h"

#include "lib/zqgl/hooks.h"

#include <cstring>

namespace ZQGL {

namespace {

bool IsDelimiter(char c) {
    return c == ';' || c == ',' || c == '=';
}

} // namespace

bool Statement::Is(const char* wanted, int wantedCount) const {
    return argumentCount == wantedCount && name && std::strcmp(name, wanted) == 0;
}

bool StatementList::Parse(const char* source) {
    Free();
    const std::size_t length = std::strlen(source);
    // n ';' give at most n + 1 statements; m ',' in one statement at most m + 1
    // arguments.
    int semicolons = 0, commas = 0, most = 0;
    // "A=1,2;B=3" has one ';' and at most one ',' in a statement, so two records with two argument
    // slots each are made.
    for (const char* c = source; *c; ++c) {
        if (*c == ';') {
            ++semicolons;
            commas = 0;
        } else if (*c == ',' && ++commas > most) {
            most = commas;
        }
    }
    text = static_cast<char*>(Alloc(length + 1, nullptr));
    statements = static_cast<Statement*>(Alloc((semicolons + 1) * sizeof(Statement), nullptr));
    if (!text || !statements) {
        ZQGL::Free(text, length + 1);
        ZQGL::Free(statements, (semicolons + 1) * sizeof(Statement));
        text = nullptr;
        statements = nullptr;
        return false;
    }
    textSize_ = length + 1;
    statementSlots_ = records_ = semicolons + 1;
    argumentSlots_ = most + 1;
    std::memcpy(text, source, length + 1);
    for (int i = 0; i < records_; ++i) {
        statements[i] = {nullptr, 0,
                         static_cast<char**>(Alloc(argumentSlots_ * sizeof(char*), nullptr))};
        if (!statements[i].arguments) {
            // Only the first i records have argument arrays, and Free must not walk beyond them.
            records_ = i;
            Free();
            return false;
        }
        std::memset(statements[i].arguments, 0, argumentSlots_ * sizeof(char*));
    }

    char* p = text;
    while (*p && IsDelimiter(*p))
        ++p;
    bool inStatement = false;
    int argument = 0;
    for (;;) {
        char* end = p;
        while (*end && !IsDelimiter(*end))
            ++end;
        // Kept before the zero overwrites it; the branches and the end test below still need it.
        const char delimiter = *end;
        *end = 0;
        Statement& s = statements[count];
        // A further '=' inside a statement drops the text before it: "A=b=c" gives A the single
        // argument c.
        if (delimiter == '=') {
            if (!inStatement) {
                s.name = p;
                argument = 0;
                inStatement = true;
            }
        } else if (delimiter == ',') {
            // The last slot stays reserved for the argument that ';' or the end completes.
            if (inStatement && argument < argumentSlots_ - 1)
                s.arguments[argument++] = p;
        } else if (inStatement) { // ';' or the end
            s.arguments[argument] = p;
            s.argumentCount = argument + 1;
            ++count;
            inStatement = false;
        }
        if (!delimiter)
            break;
        p = end + 1;
    }
    return true;
}

void StatementList::Free() {
    for (int i = 0; i < records_; ++i)
        ZQGL::Free(statements[i].arguments, argumentSlots_ * sizeof(char*));
    ZQGL::Free(statements, statementSlots_ * sizeof(Statement));
    ZQGL::Free(text, textSize_);
    text = nullptr;
    statements = nullptr;
    count = records_ = statementSlots_ = argumentSlots_ = 0;
    textSize_ = 0;
}

} // namespace ZQGL
