/*
 * Builds the font archive from a generated font and the image library's built-in one, packing each
 * before it is added under its file name.
 */
#include "fontgen/fonts.h"
#include "lib/platform/images/fontbuiltin.h"
#include "ovartwrite/ovartwrite.h"
#include "vivwrite/archive_writer.h"

namespace ovartwrite {

Bytes IngameFont() {
    return fontgen::IngameFont();
}

Bytes FontArchive() {
    vivwrite::ArchiveWriter viv;
    viv.add("INGAME.ffn", Packed(IngameFont()));
    viv.add("BLACK_BODY_17.ffn",
            Packed(Bytes(FONT_builtindata, FONT_builtindata + FONT_BUILTINSIZE)));
    return viv.build();
}

} // namespace ovartwrite
