// The statement-list text of render states and texture records inside object
// files: "Name=arg,arg;Name=arg". Only ';', ',' and '=' are special, so blanks
// belong to names and arguments; arguments stay text.
#pragma once

namespace ZQGL {

struct Statement {
    char* name;
    int argumentCount;
    char** arguments;

    // True when both the name and the argument count match exactly.
    bool Is(const char* name, int argumentCount) const;
};

struct StatementList {
    char* text = nullptr; // the private copy the statements point into
    int count = 0;        // statements completed
    Statement* statements = nullptr;

    // False (and an empty list) when memory ran out.
    bool Parse(const char* source);
    void Free();

private:
    int statementSlots_ = 0;
    int records_ = 0; // records whose argument arrays exist
    int argumentSlots_ = 0;
    unsigned long textSize_ = 0;
};

} // namespace ZQGL
