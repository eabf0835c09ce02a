// Writes seed set-up files for the set-up file fuzz target: what setupgen
// writes for a default match, a keyboard side with line changes and short
// periods, and one cut short.
#include "bytewrite/bytewrite.h"
#include "cmn/gameinterface/gamedata.h"
#include "setupgen/setupgen.h"

#include <memory>
#include <string>

namespace {

bool Write(const std::string& path, const SetupGenOptions& options, std::size_t keep) {
    auto data = std::make_unique<GameData>();
    if (!SETUPGEN_Fill(data.get(), options))
        return false;
    const auto* b = reinterpret_cast<const std::uint8_t*>(data.get());
    bytewrite::WriteFile(path, bytewrite::Bytes(b, b + keep));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    SetupGenOptions options;
    bool ok = Write(dir + "/seed_default", options, sizeof(GameData));
    options.seed = 7;
    options.controller[0] = 0;
    options.lineChanges = 1;
    options.periodSeconds = 60;
    ok = Write(dir + "/seed_keyboard", options, sizeof(GameData)) && ok;
    ok = Write(dir + "/seed_short", options, sizeof(GameData) / 2) && ok;
    return ok ? 0 : 1;
}
