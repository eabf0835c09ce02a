/*
 * Builds an archive with a single packed 4 x 4 image, all bytes 0xFF.
 */
#include "ovartwrite/ovartwrite.h"
#include "vivwrite/archive_writer.h"

namespace ovartwrite {

Bytes OverlayImageArchive() {
    vivwrite::ArchiveWriter viv;
    viv.add(kUnderlayImage, Packed(ImageArchive({"UNDR"}, 0xFFFFFFFF)));
    return viv.build();
}

} // namespace ovartwrite
