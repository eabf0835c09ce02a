// Writes seed files for the face-archive fuzz target: the content's archive,
// and one whose default face is damaged.
#include "charwrite/charwrite.h"
#include "seed_file.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    charwrite::FaceArchiveWriter damaged;
    damaged.AddFace(5005);
    damaged.AddMember("FACE5004.viv", charwrite::FaceMember({charwrite::FaceParts(5004)[0]}));
    const bool ok = SEED_Write(dir + "/seed_faces", charwrite::BuildFaceArchive()) &&
                    SEED_Write(dir + "/seed_damaged_default", damaged.Build());
    return ok ? 0 : 1;
}
