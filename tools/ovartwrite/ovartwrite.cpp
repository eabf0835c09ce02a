/*
 * Builds two archives of solid-colour pictures in memory and returns their bytes. For the art
 * archive, a table gives each file its texture names and one colour; ImageArchive turns such a row
 * into images, Packed shrinks the result, and an archive writer collects it under the file's name.
 * The game-data archive bypasses the table and derives its members from the option lists. No state
 * is kept between calls.
 */
#include "ovartwrite/ovartwrite.h"

#include "lib/platform/files/pack.h"
#include "shapewrite/shape_writer.h"
#include "vivwrite/archive_writer.h"

namespace ovartwrite {

namespace {

// One art file: every name in textures becomes an image filled with argb.
struct Member {
    const char* name;
    std::vector<std::string> textures;
    std::uint32_t argb;
};

// Counts from first to last inclusive and pads with zeros on the left up to width: "FR", 0, 4, 2
// gives FR00 to FR04. A number already longer than width is kept whole.
std::vector<std::string> Numbered(const std::string& prefix, int first, int last, int width) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) {
        std::string n = std::to_string(i);
        while (int(n.size()) < width)
            n = "0" + n;
        out.push_back(prefix + n);
    }
    return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The rows added without a condition must match kRequiredMembers, which is a separate list and has
// to be edited along with this one.
std::vector<Member> Members(const ArtOptions& o) {
    std::vector<Member> out;
    if (o.ovcom)
        out.push_back({"ovcom.fsh", {"OV3D"}, 0xFF404040});
    out.push_back({"envmap.fsh", {"ENVR"}, 0xFF8090A0});
    // The pictures the art table takes from the environment maps' library.
    out.push_back({"envmap2.fsh",
                   Join({{"ENV2"}, Numbered("PL", 0, 11, 2), {"J000", "K000", "LL00", "LU00"}}),
                   0xFF607080});
    out.push_back({"common4.fsh",
                   Join({Numbered("FR", 0, 4, 2),
                         {"TB00", "TB01", "DR00", "DR01", "DR02", "AR00", "AR01"},
                         Numbered("VL", 0, 5, 2),
                         {"VK00", "VK01", "PP01", "PB00", "PB01", "PB02", "MALD", "FGT0", "FGT1",
                          "CHEC", "REWA"}}),
                   0xFF1A2A5A});
    if (o.cardbook)
        out.push_back({"cardbook.fsh", {"CARD"}, 0xFFC0C0C0});
    out.push_back({"common5.fsh", {"GR00", "GR01"}, 0xFF2A5A1A});
    out.push_back({"ovfaces.fsh", {"FACE"}, 0xFF806040});
    std::vector<std::string> replay;
    // The digit counts from 1, so EXT gives EXT1 to EXT3, and ALT in the next loop gives ALT1 to
    // ALT4; three-letter stems keep the names at four characters.
    for (const char* stem : {"EXT", "SNP", "SAV", "XXX", "TAR", "CAM", "END", "FFW", "PLA", "SLO",
                             "SFW", "SBK", "REW", "RST"})
        for (int i = 1; i <= 3; ++i)
            replay.push_back(stem + std::to_string(i));
    for (const char* stem : {"ALT", "ORB", "ZUM"})
        for (int i = 1; i <= 4; ++i)
            replay.push_back(stem + std::to_string(i));
    for (const char* n :
         {"FRSL", "FRAL", "FRMD", "FRSR", "FRAR", "OUTN", "OUTH", "OUTS", "OTXN", "OTXH", "OTBN",
          "OTBH", "BCRN", "BTOP", "BSID", "ARWU", "ARWD", "ARWL", "ARWR"})
        replay.push_back(n);
    out.push_back({"replay.fsh", replay, 0xFF303030});
    out.push_back(
        {"network.fsh", Join({Numbered("CH", 0, 3, 2), Numbered("SP", 0, 2, 2)}), 0xFF205080});
    out.push_back({"ovmouse.fsh", {"CRSR", "TARG"}, 0xFFFFFFFF});
    return out;
}

} // namespace

// ovcom.fsh, cardbook.fsh and the chat font are absent because options decide whether they are
// written.
const char* const kRequiredMembers[] = {"envmap.fsh",  "envmap2.fsh", "common4.fsh", "common5.fsh",
                                        "ovfaces.fsh", "replay.fsh",  "network.fsh", "ovmouse.fsh"};
const int kRequiredMemberCount = int(sizeof kRequiredMembers / sizeof kRequiredMembers[0]);

Bytes ImageArchive(const std::vector<std::string>& names, std::uint32_t argb, int w, int h) {
    shapewrite::ShapeArchiveWriter archive;
    for (const std::string& name : names) {
        shapewrite::ShapeImage image;
        image.code = 0x7D;
        image.width = w;
        image.height = h;
        // Each pixel is stored lowest byte first: 0xFF8090A0 becomes A0, 90, 80, FF.
        for (int i = 0; i < w * h; ++i)
            for (int b = 0; b < 4; ++b)
                image.pixels.push_back(std::uint8_t(argb >> (8 * b)));
        archive.add(name, image);
    }
    return archive.build();
}

Bytes Packed(const Bytes& bytes) {
    // The buffer starts at the packer's upper bound and is then cut to the length the packer
    // returns; without the cut, unused tail bytes would go into the archive.
    Bytes out(PACK_maxpackedsize(bytes.size()));
    out.resize(PACK_packbuffer(bytes.data(), std::uint32_t(bytes.size()), out.data()));
    return out;
}

Bytes ArtArchive(const ArtOptions& o) {
    vivwrite::ArchiveWriter viv;
    for (const Member& m : Members(o)) {
        // Tested before damage, so a member named in both options is left out.
        if (o.omit == m.name)
            continue;
        if (o.damage == m.name) {
            // The filler is packed like a real member, so only its contents differ from an image
            // archive, not its wrapping.
            viv.add(m.name, Packed(Bytes(64, 0x5A)));
            continue;
        }
        viv.add(m.name, Packed(ImageArchive(m.textures, m.argb)));
    }
    if (!o.chatFont.empty())
        viv.add("gamechat_E.ffn", o.chatFont);
    return viv.build();
}

Bytes GameDataArchive(const GameDataOptions& o) {
    vivwrite::ArchiveWriter viv;
    std::uint32_t colour = 0xFF102030;
    for (const std::string& code : o.logoCodes) {
        viv.add("LOGO_SML_" + code + ".fsh", Packed(ImageArchive({"LOGO"}, colour, 16, 16)));
        // Gives the next logo another shade: the first is 0xFF102030, the second 0xFF305040.
        colour += 0x00203010;
    }
    if (o.buttons) {
        // The buttons are added unpacked, unlike the logos and portraits.
        viv.add("START_BUTTON.fsh", ImageArchive({"STRT"}, 0xFF00A000));
        for (int i = 1; i <= 4; ++i)
            viv.add("BUTTON_" + std::to_string(i) + ".fsh",
                    ImageArchive({"BTN" + std::to_string(i)}, 0xFF0000A0));
    }
    if (o.defaultPortrait)
        viv.add("Default_Portrait.fsh", Packed(ImageArchive({"FACE"}, 0xFF808080, 8, 8)));
    for (const std::string& file : o.portraitFiles)
        viv.add(file, Packed(ImageArchive({"FACE"}, 0xFFC08060, 8, 8)));
    return viv.build();
}

} // namespace ovartwrite
